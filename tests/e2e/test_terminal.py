"""What a user sees and types at a terminal: prompts and secrets, Ctrl+C at a prompt, the termination
signals, colour per stream, the upload bar's width, and a start from the file explorer."""
import signal
import time

import pytest

import terminal
from conftest import link
from deploy_helpers import Upload
from fake_service import answer
from platform_support import PLATFORM, program_bytes_on_terminal

COLOUR = {"NO_COLOR": None, "TERM": "xterm"}
NAME_QUESTION = "No project for this folder yet. Create one named (shop)"
END_OF_INPUT = "\x04"  # Ctrl+D


def folder(cli, name="shop"):
    site = cli.cwd / name
    site.mkdir()
    (site / "index.html").write_text("<h1>hi</h1>")
    cli.cwd = site
    return cli


@pytest.fixture
def linked(cli, service):
    cli.sign_in()
    folder(cli)
    link(cli.cwd, "shop")
    return cli


# -- prompts

@pytest.mark.parametrize("args,prompt", [
    (("deploy",), NAME_QUESTION),
    (("env", "add", "TOKEN", "-p", "shop"), "Value for TOKEN (then Enter):"),
    (("login", "--with-token"), "Paste your token (then Enter):"),
])
def test_ctrl_c_at_a_prompt_ends_at_once(cli, service, args, prompt):
    cli.sign_in()
    folder(cli)
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    code, screen = cli.run_pty(*args, answers=[(prompt, "half-typed\x03")], timeout=10)
    assert code == 130, screen.text
    assert "Error" not in screen.text
    # Nothing was created or saved; the archive packed before the name question is gone (see cli).
    assert service.sent("POST") == [] and service.sent("GET", "/v1/me") == []
    assert not (cli.cwd / ".brontavel").exists()


@pytest.mark.parametrize("args,prompt,error", [
    (("env", "add", "TOKEN", "-p", "shop"), "Value for TOKEN (then Enter):", "Error: no value on standard input"),
    (("login", "--with-token"), "Paste your token (then Enter):", "Error: no token on standard input"),
    (("deploy",), NAME_QUESTION, None),  # takes the end of input as its default answer
])
@pytest.mark.parametrize("key", ["\x03", END_OF_INPUT])
def test_a_prompt_left_ends_its_line(cli, service, args, prompt, error, key):
    if key == END_OF_INPUT and error is None:
        pytest.skip("the end of input answers the name question")
    if key == END_OF_INPUT and PLATFORM.name == "windows":
        pytest.skip("Wine's console on a pseudo-terminal takes neither Ctrl+D nor Ctrl+Z for the end of input")
    cli.sign_in()
    folder(cli)
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    code, screen = cli.run_pty(*args, answers=[(prompt, key)], timeout=10)
    # What comes next, the error or the shell's prompt, starts a line of its own.
    if key == "\x03":
        assert code == 130 and screen.rows[-1].startswith(prompt), screen.text
    else:
        assert (code, screen.rows[-2:]) == (1, [prompt, error]), screen.text
    assert screen.cursor.x == 0, screen.text
    assert service.sent("POST") == []


@pytest.mark.skipif(PLATFORM.name == "windows", reason="Wine's console on a pseudo-terminal drops keys typed "
                    "before the program reads")
def test_a_value_typed_ahead_of_a_hidden_prompt_is_kept(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    service.on("POST", "/v1/projects/shop/env", answer(200, {"ok": True}))
    # Pasted at once, before the prompt shows; Enter once it does.
    code, screen = cli.run_pty("env", "add", "TOKEN", "-p", "shop",
                               answers=[(None, "s3cr3t-value"), ("Value for TOKEN", "\r")])
    assert code == 0, screen.text
    assert service.sent("POST", "/v1/projects/shop/env")[0].json()["vars"][0]["value"] == "s3cr3t-value"


def test_secret_value_is_not_shown_while_typed(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    service.on("POST", "/v1/projects/shop/env", answer(200, {"ok": True}))
    code, screen = cli.run_pty("env", "add", "TOKEN", "-p", "shop",
                               answers=[("Value for TOKEN", "s3cr3t-value\r")])
    assert code == 0, screen.text
    assert screen.rows[0] == "Value for TOKEN (then Enter):"
    assert screen.rows[1].startswith("✓ Saved TOKEN for shop")
    assert not screen.showed("s3cr3t")
    assert service.sent("POST", "/v1/projects/shop/env")[0].json()["vars"][0]["value"] == "s3cr3t-value"


def test_login_with_token_on_a_terminal_asks_for_it_hidden(cli, service):
    service.on("GET", "/v1/me", json_body={"login": "alice"})
    code, screen = cli.run_pty("login", "--with-token", answers=[("Paste your token", "  tok-typed  \r")])
    assert code == 0, screen.text
    assert screen.rows == ["Paste your token (then Enter):", "✓ Signed in as alice"]
    assert not screen.showed("tok-typed")
    assert service.sent("GET", "/v1/me")[0].headers["authorization"] == "Bearer tok-typed"


def test_a_long_pasted_token_is_kept_whole(cli, service):
    # Longer than a console read of 1,024 characters would keep.
    token = "".join(chr(ord("a") + i % 26) for i in range(2000))
    service.on("GET", "/v1/me", json_body={"login": "alice"})
    code, screen = cli.run_pty("login", "--with-token", answers=[("Paste your token", token + "\r")])
    assert code == 0, screen.text
    assert service.sent("GET", "/v1/me")[0].headers["authorization"] == "Bearer " + token


def test_answer_typed_with_non_ascii_letters(cli, service):
    cli.sign_in()
    folder(cli)
    service.on("POST", "/v1/projects/direct", answer(200, {"slug": "cafe-zoe", "productionUrl": "cafe-zoe.app"}))
    Upload(service, slug="cafe-zoe")
    code, screen = cli.run_pty("deploy", "--no-wait", answers=[(NAME_QUESTION, "Café Zoë ✓\r")])
    assert code == 0, screen.text
    assert f"{NAME_QUESTION} Café Zoë ✓" in screen.rows
    assert service.sent("POST", "/v1/projects/direct")[0].json()["name"] == "Café Zoë ✓"


def test_non_ascii_text_shows_on_the_terminal(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/me", json_body={"login": "zoë-é✓…"})
    code, screen = cli.run_pty("whoami", env=COLOUR)
    assert code == 0, screen.text
    assert screen.rows == ["zoë-é✓…"]


# -- signals

@PLATFORM.termination_signals
@pytest.mark.parametrize("sent,code", [(signal.SIGTERM, 143), (signal.SIGHUP, 129)])
def test_termination_signal_during_the_upload_cleans_up(linked, service, sent, code):
    Upload(service)
    service.on("PUT", "/storage/up-1", service.hold)
    proc = linked.start("deploy")
    deadline = time.time() + 10
    while not service.sent("PUT", "/storage/up-1") and time.time() < deadline:
        time.sleep(0.02)
    assert linked.leftovers() != []  # the archive being uploaded
    proc.send_signal(sent)
    out, err = proc.communicate(timeout=10)
    assert (proc.returncode, out) == (code, b"") and b"Error" not in err
    # The cli fixture checks that the archive is gone.


# -- colour and the upload bar

def test_colour_is_decided_per_stream(cli, tmp_path):
    errors = tmp_path / "stderr"
    code, screen = cli.run_pty("whoami", "extra", env=COLOUR, stderr_to=errors)
    assert code == 1
    assert errors.read_bytes() == b'Error: unknown command "extra" for "brontavel whoami"\n'


def test_upload_bar_fits_a_narrow_terminal(linked, service):
    Upload(service)
    code, screen = linked.run_pty("deploy", "--no-wait", columns=40)
    assert code == 0, screen.text
    assert screen.showed("Uploading [" + "█" * 10 + "] 100% 1 KB / 1 KB")
    # Never wrapped: no piece of a bar is left behind once it is cleared.
    assert not any(mark in row for row in screen.rows for mark in ("Uploading", "█", "%")), screen.text


def test_no_upload_bar_where_the_terminal_cannot_redraw(linked, service):
    Upload(service)
    code, screen = linked.run_pty("deploy", "--no-wait", env={"TERM": "dumb"})
    assert code == 0, screen.text
    assert not screen.showed("Uploading")


@program_bytes_on_terminal
def test_nothing_to_redraw_a_line_with_on_a_dumb_terminal(linked, service):
    Upload(service)
    code, screen = linked.run_pty("deploy", "--no-wait", env={"TERM": "dumb"})
    assert code == 0, screen.text
    assert "\r" not in screen.raw and "\033" not in screen.raw


# -- the start from the file explorer

def from_explorer(cli, *args, env=None, stderr_to=None):
    return terminal.run(PLATFORM.explorer_command(args), cli.environment(env), cli.cwd, stderr_to=stderr_to)


@PLATFORM.started_alone_on_a_console
def test_started_from_the_file_explorer(cli, service):
    started = time.time()
    code, screen = from_explorer(cli, "whoami")
    assert code == 1
    assert screen.rows == ["This is a command line tool.", "", "You need to open cmd.exe and run it from there."]
    assert time.time() - started >= 5
    assert service.sent() == []


@PLATFORM.started_alone_on_a_console
@pytest.mark.parametrize("env,redirect", [({"CI": "true"}, False), ({}, True)], ids=["CI job", "stderr redirected"])
def test_started_from_the_file_explorer_by_a_job_runs_the_command(cli, tmp_path, env, redirect):
    code, screen = from_explorer(cli, "--version", env=env, stderr_to=tmp_path / "stderr" if redirect else None)
    assert (code, screen.rows) == (0, ["brontavel version 0.4.0"])


def test_started_alone_on_a_console_by_another_program_runs_the_command(cli):
    # As an editor's task, a scheduled task or a terminal profile starts it.
    code, screen = cli.run_pty("--version", from_shell=False)
    assert (code, screen.rows) == (0, ["brontavel version 0.4.0"])


def test_started_from_a_shell_runs_the_command(cli):
    code, screen = cli.run_pty("--version")
    assert (code, screen.rows) == (0, ["brontavel version 0.4.0"])
