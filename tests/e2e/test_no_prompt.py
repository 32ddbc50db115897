"""Nothing waits for an answer unless a person can give one: CI jobs, and streams that are not terminals."""
import subprocess

from conftest import link
from deploy_helpers import Upload
from fake_service import answer
from platform_support import PLATFORM
from test_deploy import site

NEW_HINT = "To deploy this folder as a new project: brontavel deploy --new NAME"


def test_ci_on_a_terminal_asks_nothing(cli, service):
    cli.sign_in()
    site(cli.cwd)
    code, screen = cli.run_pty("deploy", env={"CI": "true"}, timeout=10)
    assert code == 1, screen.text
    assert NEW_HINT in screen.rows
    assert not screen.showed("Create one named")
    assert service.sent("POST") == []


def test_ci_false_still_asks(cli, service):
    cli.sign_in()
    site(cli.cwd)
    service.on("POST", "/v1/projects/direct", answer(409, {"detail": "the name work is taken"}))
    code, screen = cli.run_pty("deploy", env={"CI": "false"}, answers=[("Create one named", "\r")])
    assert code == 1, screen.text
    assert "Error: the name work is taken" in screen.rows


def test_ci_shows_no_progress_bar(cli, service):
    cli.sign_in()
    site(cli.cwd)
    link(cli.cwd, "shop")
    Upload(service)
    code, screen = cli.run_pty("deploy", "--no-wait", env={"CI": "true"})
    assert code == 0, screen.text
    assert not screen.showed("Uploading")


def test_null_device_is_no_terminal(cli, service):
    """cmd </dev/null 2>/dev/null: nobody can answer, so no project is made and no folder linked."""
    cli.sign_in()
    site(cli.cwd)
    p = subprocess.run(PLATFORM.command(["deploy"]), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, env=cli.environment(None), cwd=cli.cwd, timeout=20)
    assert p.returncode == 1
    assert service.sent("POST") == []
    assert not (cli.cwd / ".brontavel").exists()
