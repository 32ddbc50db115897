"""login, logout and whoami against the fake service."""
import json
import os
import socket
import time

import pytest

from conftest import interrupt
from fake_service import answer
from platform_support import PLATFORM

ME = "/v1/me"
START = "/v1/cli/login"
POLL = "/v1/cli/login/poll"


def settings(cli):
    return cli.config_path.read_text()


# -- login --with-token

def test_login_with_token_saves_the_first_line_trimmed(cli, service):
    service.on("GET", ME, json_body={"login": "alice"})
    r = cli.run("login", "--with-token", input="  tok-abc \nsecond line\n")
    assert (r.code, r.out, r.err) == (0, "✓ Signed in as alice\n", "")
    assert service.sent()[0].headers["authorization"] == "Bearer tok-abc"
    # Against a non-default address the address is saved too, so later runs find it; the token goes to
    # the credential store where there is one.
    in_file = "" if PLATFORM.default_store() else ',\n  "token": "tok-abc"'
    assert settings(cli) == '{\n  "api": "%s"%s\n}\n' % (service.url, in_file)
    assert cli.saved_token() == "tok-abc"
    assert PLATFORM.owner_only(cli.config_path) and PLATFORM.owner_only(cli.config_path.parent)
    assert "tok-abc" not in r.out + r.err


def test_login_with_token_without_final_line_end(cli, service):
    service.on("GET", ME, json_body={"login": "alice"})
    assert cli.run("login", "--with-token", input="tok-x").code == 0
    assert cli.saved_token() == "tok-x"


@pytest.mark.parametrize("piped", [
    b"\xef\xbb\xbftok-abc\r\n",  # Notepad's UTF-8
    "tok-abc\r\n".encode("utf-16"),  # Windows PowerShell 5.1's >
    b"\xfe\xff" + "tok-abc\n".encode("utf-16-be"),
])
def test_login_with_token_written_by_windows_tools(cli, service, piped):
    service.on("GET", ME, json_body={"login": "alice"})
    r = cli.run("login", "--with-token", input=piped)
    assert (r.code, r.out, r.err) == (0, "✓ Signed in as alice\n", "")
    assert service.sent()[0].headers["authorization"] == "Bearer tok-abc"


def test_login_with_token_in_utf16_that_does_not_decode(cli, service):
    r = cli.run("login", "--with-token", input=b"\xff\xfet\x00o\x00k")
    assert (r.code, r.err) == (1, "Error: standard input is UTF-16 text that doesn't decode; save it as UTF-8\n")
    assert service.sent() == [] and not cli.config_path.exists()


def test_login_with_token_and_no_input(cli, service):
    r = cli.run("login", "--with-token", input="")
    assert (r.code, r.err) == (1, "Error: no token on standard input\n")
    assert service.sent() == [] and not cli.config_path.exists()


def test_login_with_blank_token_sends_no_authorization(cli, service):
    service.on("GET", ME, answer(401, {"detail": "no token"}))
    r = cli.run("login", "--with-token", input="   \n")
    assert r.err == "Error: not signed in. Run: brontavel login\n"
    assert "authorization" not in service.sent()[0].headers


def test_rejected_token_leaves_the_settings_file_alone(cli, service):
    cli.write_config({"token": "old"})
    before = settings(cli)
    service.on("GET", ME, answer(401, {"detail": "bad token"}))
    r = cli.run("login", "--with-token", input="tok-new-secret\n")
    assert (r.code, r.err) == (1, "Error: bad token\n")
    assert settings(cli) == before
    assert "tok-new-secret" not in r.out + r.err
    assert os.listdir(cli.config_path.parent) == ["auth.json"]


@PLATFORM.no_access_list_changes
def test_login_tightens_an_open_settings_folder(cli, service):
    cli.write_config({"token": "old"})
    os.chmod(cli.config_path.parent, 0o755)
    os.chmod(cli.config_path, 0o644)
    service.on("GET", ME, json_body={"login": "alice"})
    assert cli.run("login", "--with-token", input="tok-new\n").code == 0
    assert PLATFORM.owner_only(cli.config_path) and PLATFORM.owner_only(cli.config_path.parent)


def test_login_with_a_token_that_is_not_utf8(cli, service):
    service.on("GET", ME, json_body={"login": "alice"})
    r = cli.run("login", "--with-token", input=b"tok\xff\n")
    assert (r.code, r.err) == (1, "Error: the token is not valid UTF-8\n")
    assert not cli.config_path.exists()


@PLATFORM.no_special_files
@pytest.mark.parametrize("special", ["/dev/zero", "fifo"])
def test_settings_that_are_no_regular_file(cli, service, special):
    cli.config_path.parent.mkdir(parents=True)
    if special == "fifo":
        os.mkfifo(cli.config_path)
    else:
        cli.config_path.symlink_to(special)
    # Read as no settings, at once.
    r = cli.run("whoami", timeout=10)
    assert (r.code, r.err) == (1, "Error: not signed in. Run: brontavel login\n")
    # Never replaced.
    service.on("GET", ME, json_body={"login": "alice"})
    r = cli.run("login", "--with-token", input="tok\n", timeout=10)
    assert (r.code, r.err) == (1, f"Error: {cli.config_path} is not a regular file\n")
    assert cli.config_path.is_fifo() if special == "fifo" else cli.config_path.is_symlink()


@PLATFORM.no_special_files
def test_login_writes_through_a_linked_settings_file(cli, service):
    shared = cli.root / "dotfiles"
    shared.mkdir()
    (shared / "auth.json").write_text("{}")
    cli.config_path.parent.mkdir(parents=True)
    cli.config_path.symlink_to(shared / "auth.json")
    service.on("GET", ME, json_body={"login": "alice"})
    assert cli.run("login", "--with-token", input="tok-l\n").code == 0
    assert cli.config_path.is_symlink() and json.loads((shared / "auth.json").read_text())["token"] == "tok-l"
    assert PLATFORM.owner_only(shared / "auth.json") and os.listdir(shared) == ["auth.json"]


# -- device sign-in

def start_answer(**over):
    body = {"deviceCode": "dev-1", "userCode": "ABCD-1234", "url": "https://example.test/approve?c=1",
            "expiresIn": 30, "interval": 0}
    body.update(over)
    return answer(200, body)


def test_device_login_polls_until_approved(cli, service):
    service.on("POST", START, start_answer())
    service.on("POST", POLL, answer(200, {"status": "pending"}), answer(200, {"status": "approved", "token": "tok-new"}))
    service.on("GET", ME, json_body={"login": "alice"})
    r = cli.run("login")
    assert r.code == 0, r
    assert r.out == ("Your code: ABCD-1234\nApprove this computer at https://example.test/approve?c=1\n"
                     "Waiting for approval… (Ctrl+C to cancel)\n✓ Signed in as alice\n")
    assert cli.browser_calls() == ["https://example.test/approve?c=1"]
    start = service.sent("POST", START)[0]
    assert start.json() == {"client": socket.gethostname()[:60] or "this computer"}
    assert start.headers["content-type"] == "application/json"
    polls = service.sent("POST", POLL)
    assert len(polls) == 2 and all(p.json() == {"deviceCode": "dev-1"} for p in polls)
    assert service.sent("GET", ME)[0].headers["authorization"] == "Bearer tok-new"
    assert cli.saved_token() == "tok-new"
    assert "tok-new" not in r.out + r.err and "dev-1" not in r.out
    # Connections are kept: the last request reuses one an earlier request opened.
    ports = [q.port for q in service.sent()]
    assert ports[-1] in ports[:-1], ports


def test_device_login_without_browser(cli, service):
    service.on("POST", START, start_answer())
    service.on("POST", POLL, answer(200, {"status": "approved", "token": "t"}))
    service.on("GET", ME, json_body={"login": "alice"})
    assert cli.run("login", "--no-browser").code == 0
    assert cli.browser_calls(expected=0) == []


def test_only_web_addresses_are_launched(cli, service):
    service.on("POST", START, start_answer(url="file:///etc/passwd", expiresIn=0))
    r = cli.run("login")
    assert "Approve this computer at file:///etc/passwd\n" in r.out
    assert cli.browser_calls(expected=0) == []


def test_device_login_expiry_without_polling(cli, service):
    service.on("POST", START, start_answer(expiresIn=0))
    r = cli.run("login", "--no-browser")
    assert r.code == 1
    assert r.out.endswith("Waiting for approval… (Ctrl+C to cancel)\n")
    assert r.err == "Error: the login expired before it was approved. Run brontavel login again\n"
    assert service.sent("POST", POLL) == [] and not cli.config_path.exists()


def test_device_login_expires_while_pending(cli, service):
    service.on("POST", START, start_answer(expiresIn=2, interval=1))
    service.on("POST", POLL, answer(200, {"status": "pending"}))
    r = cli.run("login", "--no-browser")
    assert r.err == "Error: the login expired before it was approved. Run brontavel login again\n"
    assert 1 <= len(service.sent("POST", POLL)) <= 3


@pytest.mark.parametrize("interval", [2, 3600, 2**62])
def test_device_login_waits_no_longer_than_the_code_lives(cli, service, interval):
    service.on("POST", START, start_answer(expiresIn=1, interval=interval))
    service.on("POST", POLL, answer(200, {"status": "pending"}))
    r = cli.run("login", "--no-browser", timeout=15)
    assert (r.code, r.err) == (1, "Error: the login expired before it was approved. Run brontavel login again\n")
    assert len(service.sent("POST", POLL)) == 1  # at the deadline


def test_device_login_with_a_huge_expiry_still_polls(cli, service):
    service.on("POST", START, start_answer(expiresIn=2**62))
    service.on("POST", POLL, answer(200, {"status": "approved", "token": "t"}))
    service.on("GET", ME, json_body={"login": "alice"})
    r = cli.run("login", "--no-browser")
    assert (r.code, r.err) == (0, "") and r.out.endswith("✓ Signed in as alice\n")


def test_device_login_with_a_huge_interval_still_waits(cli, service):
    service.on("POST", START, start_answer(interval=2**62))
    proc = cli.start("login", "--no-browser")
    deadline = time.time() + 10
    while not service.sent("POST", START) and time.time() < deadline:
        time.sleep(0.02)
    time.sleep(0.5)  # long enough for polls that do not wait to show up
    code, out, err, seconds = interrupt(proc, ("POST", START), service)
    assert (code, err) == (130, "") and service.sent("POST", POLL) == []


def test_failed_poll_is_not_retried(cli, service):
    service.on("POST", START, start_answer())
    service.on("POST", POLL, answer(500, {"detail": "poll broke"}))
    r = cli.run("login", "--no-browser")
    assert (r.code, r.err) == (1, "Error: poll broke\n")
    assert len(service.sent("POST", POLL)) == 1 and not cli.config_path.exists()


def test_ctrl_c_while_waiting_for_approval(cli, service):
    service.on("POST", START, start_answer(interval=30))
    proc = cli.start("login", "--no-browser")
    code, out, err, seconds = interrupt(proc, ("POST", START), service)
    assert (code, err) == (130, "")
    assert seconds < 2 and service.sent("POST", POLL) == []


def test_device_login_on_a_terminal(cli, service):
    service.on("POST", START, start_answer())
    service.on("POST", POLL, answer(200, {"status": "pending"}), answer(200, {"status": "approved", "token": "t"}))
    service.on("GET", ME, json_body={"login": "alice"})
    code, screen = cli.run_pty("login", "--no-browser")
    assert code == 0, screen.text
    assert screen.rows == ["Your code: ABCD-1234", "Approve this computer at https://example.test/approve?c=1",
                           "Waiting for approval… (Ctrl+C to cancel)", "✓ Signed in as alice"]


def test_ctrl_c_typed_while_waiting_for_approval(cli, service):
    service.on("POST", START, start_answer(interval=30))
    code, screen = cli.run_pty("login", "--no-browser", answers=[("Waiting for approval", "\x03")])
    assert code == 130
    assert screen.rows[2] == "Waiting for approval… (Ctrl+C to cancel)"
    assert "Error" not in screen.text  # the terminal shows its own "^C", the program nothing more
    assert service.sent("POST", POLL) == [] and not cli.config_path.exists()


# -- logout

def test_logout_revokes_and_removes_the_file(cli, service):
    cli.sign_in("tok-1")
    service.on("DELETE", "/v1/tokens/current", answer(204))
    r = cli.run("logout")
    assert (r.code, r.out, r.err) == (0, "✓ Signed out\n", "")
    assert service.sent("DELETE")[0].headers["authorization"] == "Bearer tok-1"
    assert not cli.config_path.exists() and cli.config_path.parent.is_dir()
    assert cli.run("logout").out == "Not signed in.\n"


def test_logout_with_a_token_no_longer_accepted(cli, service):
    cli.sign_in()
    service.on("DELETE", "/v1/tokens/current", answer(401, {"detail": "expired"}))
    assert cli.run("logout").out == "✓ Signed out\n"
    assert not cli.config_path.exists()


@pytest.mark.parametrize("env,reply", [
    ({"BRONTAVEL_API": "http://127.0.0.1:9"}, None),
    ({}, answer(500, {"detail": "revocation failed"})),
])
def test_failed_logout_keeps_the_file(cli, service, env, reply):
    cli.sign_in()
    if reply:
        service.on("DELETE", "/v1/tokens/current", reply)
    r = cli.run("logout", env=env)
    assert r.code == 1 and r.err.count("\n") == 1
    assert cli.config_path.exists()


def test_logout_with_environment_token(cli, service):
    cli.sign_in()
    r = cli.run("logout", env={"BRONTAVEL_TOKEN": "env-token"})
    assert r.err == ("Error: signed in with BRONTAVEL_TOKEN; unset it instead (the token stays valid until revoked "
                     "in Settings → Tokens)\n")
    assert service.sent() == [] and cli.config_path.exists()


# -- whoami

def test_whoami_signed_out_asks_nothing(cli, service):
    r = cli.run("whoami")
    assert (r.code, r.out, r.err) == (1, "", "Error: not signed in. Run: brontavel login\n")
    assert service.sent() == []


def test_whoami_prints_only_the_login(cli, service):
    cli.sign_in()
    service.on("GET", ME, json_body={"login": "alice", "name": "Alice A."})
    assert cli.run("whoami").out == "alice\n"
