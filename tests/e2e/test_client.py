"""Settings precedence, request headers and how answers become errors."""
import json

import pytest

from conftest import interrupt
from fake_service import answer, streamed
from platform_support import PLATFORM

ME = "/v1/me"


def test_requests_carry_the_headers(cli, service):
    cli.sign_in("tok-123")
    service.on("GET", ME, json_body={"login": "alice"})
    assert cli.run("whoami").out == "alice\n"
    (req,) = service.sent("GET", ME)
    assert req.headers["authorization"] == "Bearer tok-123"
    assert req.headers["accept"] == "application/json"
    version = cli.run("--version").out.removeprefix("brontavel version ").strip()
    assert req.headers["user-agent"] == f"brontavel-cli/{version}"
    assert "content-type" not in req.headers


def test_environment_token_wins_over_the_file(cli, service):
    cli.sign_in("from-file")
    service.on("GET", ME, json_body={"login": "alice"})
    cli.run("whoami", env={"BRONTAVEL_TOKEN": "from-env"})
    assert service.sent()[0].headers["authorization"] == "Bearer from-env"


def test_file_key_case_does_not_matter(cli, service):
    cli.write_config({"Token": "tok-cap"})
    service.on("GET", ME, json_body={"login": "alice"})
    assert cli.run("whoami").code == 0
    assert service.sent()[0].headers["authorization"] == "Bearer tok-cap"


@pytest.mark.parametrize("content", ["{not json", "[1, 2]", ""])
def test_malformed_settings_file_means_signed_out(cli, service, content):
    cli.write_config(content)
    r = cli.run("whoami")
    assert (r.code, r.err) == (1, "Error: not signed in. Run: brontavel login\n")
    assert service.sent() == []


def test_unreadable_settings_file_means_signed_out(cli, service):
    cli.config_path.mkdir(parents=True)  # a folder where the file should be
    assert cli.run("whoami").err == "Error: not signed in. Run: brontavel login\n"


def test_address_comes_from_environment_then_file(cli, service):
    cli.write_config({"api": service.url + "/from-file", "token": "t"})
    service.on("GET", "/from-file/v1/me", json_body={"login": "file"})
    service.on("GET", "/from-env/v1/me", json_body={"login": "env"})
    assert cli.run("whoami", env={"BRONTAVEL_API": None}).out == "file\n"
    assert cli.run("whoami", env={"BRONTAVEL_API": service.url + "/from-env"}).out == "env\n"


def test_trailing_slashes_are_removed_and_a_path_prefix_kept(cli, service):
    cli.sign_in()
    service.on("GET", "/base/v1/me", json_body={"login": "alice"})
    assert cli.run("whoami", env={"BRONTAVEL_API": service.url + "/base///"}).out == "alice\n"


@pytest.mark.parametrize("api", ["http://example.com", "http://10.0.0.1:8080/api", "http://localhost.example.com"])
def test_plain_http_is_refused_off_this_computer(cli, service, api):
    cli.sign_in("tok-secret")
    r = cli.run("whoami", env={"BRONTAVEL_API": api})
    assert r.code == 1
    assert r.err.startswith("Error: refusing to use " + api) and "https://" in r.err
    assert "tok-secret" not in r.err


def test_unreachable_service(cli):
    cli.sign_in()
    r = cli.run("whoami", env={"BRONTAVEL_API": "http://127.0.0.1:9"})
    assert r.code == 1
    assert r.err.startswith("Error: couldn't reach http://127.0.0.1:9: ") and r.err.count("\n") == 1


@pytest.mark.parametrize("token,source,error", [
    ("tok-file", "file", "not signed in or the token was revoked. Run: brontavel login"),
    ("tok-env", "env", "not signed in or the token was revoked. Check BRONTAVEL_TOKEN"),
    ("tok-typed", "login", "not signed in or the token was revoked"),  # the one being tried: no advice
])
def test_a_rejected_token_says_where_to_go_from_there(cli, service, token, source, error):
    service.on("GET", ME, answer(401, {"detail": "not signed in or the token was revoked"}))
    if source == "file":
        cli.sign_in(token)
    r = (cli.run("login", "--with-token", input=token + "\n") if source == "login"
         else cli.run("whoami", env={"BRONTAVEL_TOKEN": token} if source == "env" else None))
    assert (r.code, r.out, r.err) == (1, "", f"Error: {error}\n")
    assert service.sent("GET", ME)[0].headers["authorization"] == f"Bearer {token}"


@pytest.mark.parametrize("token,reply,error", [
    (None, answer(401, {"detail": "token missing"}), "not signed in. Run: brontavel login"),
    ("tok", answer(401, {"detail": "token revoked"}), "token revoked. Run: brontavel login"),
    ("tok", answer(401, {"detail": "token revoked."}), "token revoked. Run: brontavel login"),
    ("tok", answer(401, body=""), "GET /v1/me: 401 Unauthorized. Run: brontavel login"),
    ("tok", answer(422, {"detail": "d", "errors": [{"message": "first", "location": "body.x"}, {"message": "2nd"}]}),
     "first"),
    ("tok", answer(422, {"detail": "the detail", "errors": [{"message": ""}]}), "the detail"),
    ("tok", answer(502, body="<html><body>Bad gateway</body></html>", headers={"Content-Type": "text/html"}),
     "GET /v1/me: 502 Bad Gateway"),
    ("tok", answer(500, body=json.dumps({"detail": "x" * 100000})), "GET /v1/me: 500 Internal Server Error"),
    ("tok", answer(200, body=""), "GET /v1/me: the answer is empty"),
    ("tok", answer(200, body="<html>"), "GET /v1/me: the answer is not JSON"),
    ("tok", answer(200, {"login": 5}), 'GET /v1/me: unexpected answer: "login" should be text, not a number'),
    ("tok", answer(200, [1]), "GET /v1/me: unexpected answer: expected an object, got a list"),
    ("tok", answer(200, body='{"login": 123456789012345678901234567890}'),
     'GET /v1/me: unexpected answer: "login" should be text, not a number'),
])
def test_rejected_answers_become_one_error_line(cli, service, token, reply, error):
    if token:
        cli.sign_in(token)
    service.on("GET", ME, reply)
    # whoami refuses to call without a token, so the signed-out case goes through login --with-token's check.
    r = cli.run("whoami") if token else cli.run("login", "--with-token", input=" \n")
    assert (r.code, r.out, r.err) == (1, "", f"Error: {error}\n")


def test_answer_with_extra_members_and_trailing_data(cli, service):
    cli.sign_in()
    service.on("GET", ME, body='{"LOGIN": "alice", "name": null, "extra": {"a": [1]}} trailing')
    assert cli.run("whoami").out == "alice\n"


def test_integers_wider_than_64_bits_in_members_not_read(cli, service):
    cli.sign_in()
    service.on("GET", ME, body='{"login": "alice", "quota": [184467440737095516160, -99999999999999999999999]}')
    assert cli.run("whoami").out == "alice\n"


def test_answer_over_64_mib_is_refused(cli, service):
    cli.sign_in()
    head, tail = b'{"login": "alice", "pad": "', b'"}'
    service.on("GET", ME, streamed(head, b"x", (64 << 20) - len(head) - len(tail) + 1, tail))
    r = cli.run("whoami", timeout=60)
    assert (r.code, r.out, r.err) == (1, "", "Error: GET /v1/me: the answer is larger than 64 MiB\n")


@pytest.mark.skipif(PLATFORM.name == "windows", reason="Wine's WinHTTP cuts a long header line short instead of refusing it")
def test_header_over_100_kb_is_named(cli, service):
    cli.sign_in()
    service.on("GET", ME, answer(200, {"login": "alice"}, headers={"X-Filler": "a" * 200_000}))
    r = cli.run("whoami")
    assert (r.code, r.out, r.err) == (
        1, "", f"Error: couldn't reach {service.url}: the service's answer has headers over 100 KB\n")


def test_ctrl_c_during_a_request_exits_130_silently(cli, service):
    cli.sign_in()
    service.on("GET", ME, service.hold)
    proc = cli.start("whoami")
    code, out, err, seconds = interrupt(proc, ("GET", ME), service)
    assert (code, out, err) == (130, "", "")
    assert seconds < 2  # far below every wait it interrupts


def read_and_close(req, handler):
    """The service reads the request, then its connection closes before any answer."""
    handler.close_connection = True


def answer_then_408(req, handler):
    """Answers, then says 408 on the kept connection and closes it, as servers do to idle ones."""
    body = json.dumps({"slug": "shop"}).encode()
    handler.send_response(200)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)
    handler.wfile.write(b"HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    handler.wfile.flush()
    handler.close_connection = True


@pytest.mark.parametrize("args,method,path,project,change,code", [
    (("pause", "shop"), "POST", "/v1/projects/shop/pause", {"slug": "shop"}, read_and_close, 1),
    (("env", "rm", "K", "-p", "shop"), "DELETE", "/v1/projects/shop/env/K", {"slug": "shop"}, read_and_close, 1),
    (("pause", "shop"), "POST", "/v1/projects/shop/pause", answer_then_408, answer(200, {}), 0),
], ids=["post-read-then-closed", "delete-read-then-closed", "408-on-the-idle-connection"])
def test_a_request_that_changes_something_is_sent_once(cli, service, args, method, path, project, change, code):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", project if callable(project) else answer(200, project))
    service.on(method, path, change)
    r = cli.run(*args)
    assert len(service.sent(method, path)) == 1
    assert r.code == code, r
    if code:
        assert r.err.startswith(f"Error: couldn't reach {service.url}: ") and r.err.count("\n") == 1, r.err
