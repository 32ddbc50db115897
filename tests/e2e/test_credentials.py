"""Where login keeps the token: the system's credential store when one answers, else the settings file."""
import json

import pytest

from fake_service import FakeService
from platform_support import PLATFORM

ME = "/v1/me"


def login(cli, service, token, *flags, env=None):
    service.on("GET", ME, json_body={"login": "alice"})
    return cli.run("login", "--with-token", *flags, input=token + "\n", env=env)


def authorization(service):
    return service.sent("GET", ME)[-1].headers.get("authorization")


def settings(cli):
    return cli.config_path.read_text()


@pytest.fixture
def store(cli):
    with PLATFORM.credential_store(cli) as s:
        cli.env.update(s.env)
        yield s


def test_login_keeps_the_token_in_the_store_and_the_address_in_the_file(cli, service, store):
    r = login(cli, service, "tok-kept")
    assert (r.code, r.out, r.err) == (0, "✓ Signed in as alice\n", "")
    assert settings(cli) == '{\n  "api": "%s"\n}\n' % service.url
    assert store.token(service.url) == "tok-kept"
    # Every command reads it from the store.
    assert cli.run("whoami").out == "alice\n"
    assert authorization(service) == "Bearer tok-kept"


def test_a_token_in_the_file_keeps_working_and_moves_at_the_next_login(cli, service, store):
    cli.write_config({"api": service.url, "token": "tok-old"})
    service.on("GET", ME, json_body={"login": "alice"})
    assert cli.run("whoami").out == "alice\n"
    assert authorization(service) == "Bearer tok-old"
    assert store.token(service.url) is None  # reading never moves it

    r = login(cli, service, "tok-new")
    assert (r.code, r.out) == (0, "✓ Signed in as alice\n")
    assert r.err == "The token is now kept in %s, no longer in the settings file\n" % store.name
    assert json.loads(settings(cli)) == {"api": service.url}
    assert store.token(service.url) == "tok-new"


@pytest.mark.skipif(PLATFORM.name != "windows", reason="only the Credential Manager has a size limit")
def test_a_token_too_long_for_the_credential_manager_goes_to_the_file(cli, service, store):
    token = "t" * 3000
    r = login(cli, service, token)
    assert (r.code, r.out) == (0, "✓ Signed in as alice\n")
    assert r.err.startswith("Warning: the Windows Credential Manager refused the token (it holds at most 2560 "
                            "bytes, the token has 3000); it is saved in "), r.err
    assert r.err.endswith("auth.json instead\n") and r.err.count("\n") == 1
    assert json.loads(settings(cli)) == {"api": service.url, "token": token}
    assert store.token(service.url) is None


def test_insecure_storage_keeps_the_file_form_and_clears_the_store(cli, service, store):
    assert login(cli, service, "tok-stored").code == 0
    r = login(cli, service, "tok-plain", "--insecure-storage")
    assert (r.code, r.err) == (0, "")
    assert settings(cli) == '{\n  "api": "%s",\n  "token": "tok-plain"\n}\n' % service.url
    assert store.token(service.url) is None
    assert cli.run("whoami").code == 0 and authorization(service) == "Bearer tok-plain"


def test_the_environment_token_wins_over_the_store(cli, service, store):
    assert login(cli, service, "tok-stored").code == 0
    assert cli.run("whoami", env={"BRONTAVEL_TOKEN": "tok-env"}).code == 0
    assert authorization(service) == "Bearer tok-env"


def test_logout_clears_the_store_and_the_file(cli, service, store):
    assert login(cli, service, "tok-stored").code == 0
    service.on("DELETE", "/v1/tokens/current", status=204)
    r = cli.run("logout")
    assert (r.code, r.out, r.err) == (0, "✓ Signed out\n", "")
    assert service.sent("DELETE", "/v1/tokens/current")[0].headers["authorization"] == "Bearer tok-stored"
    assert store.token(service.url) is None and not cli.config_path.exists()
    assert cli.run("logout").out == "Not signed in.\n"


def test_a_locked_store_falls_back_to_the_file_with_one_warning(cli, service):
    with PLATFORM.credential_store(cli, locked=True) as locked:
        r = login(cli, service, "tok-file", env=locked.env)
        assert (r.code, r.out) == (0, "✓ Signed in as alice\n")
        assert r.err.startswith("Warning: %s refused the token (" % locked.name)
        assert r.err.endswith("); it is saved in %s instead\n" % cli.config_path)
        assert r.err.count("\n") == 1 and "tok-file" not in r.err, r.err
        assert json.loads(settings(cli))["token"] == "tok-file"


@pytest.mark.skipif(PLATFORM.default_store() is not None, reason="Windows always has its Credential Manager")
def test_without_a_session_bus_the_token_goes_to_the_file_as_before(cli, service):
    r = login(cli, service, "tok-file")
    assert (r.code, r.out, r.err) == (0, "✓ Signed in as alice\n", "")
    assert settings(cli) == '{\n  "api": "%s",\n  "token": "tok-file"\n}\n' % service.url


LOCKED = "Error: couldn't read the token from %s (it is locked); unlock it and try again\n"


@pytest.mark.parametrize("command", [("whoami",), ("logout",), ("projects",)])
def test_a_locked_store_is_not_signed_out(cli, service, store, command):
    assert login(cli, service, "tok-kept").code == 0
    store.lock()
    service.on("GET", "/v1/projects", status=401, json_body={"detail": "no token"})
    r = cli.run(*command)
    assert (r.code, r.out, r.err) == (1, "", LOCKED % store.name)
    assert service.sent("DELETE") == []
    store.unlock()
    assert store.token(service.url) == "tok-kept" and cli.config_path.exists()


def test_a_login_while_the_store_is_locked_wins_after_unlocking(cli, service, store):
    assert login(cli, service, "tok-old").code == 0
    store.lock()
    r = login(cli, service, "tok-new")
    assert r.code == 0 and r.err.startswith("Warning: %s refused the token (" % store.name), r.err
    store.unlock()
    assert cli.run("whoami").out == "alice\n"
    assert authorization(service) == "Bearer tok-new"


def test_logout_with_a_locked_store_removes_nothing(cli, service, store):
    assert login(cli, service, "tok-old").code == 0
    store.lock()
    assert login(cli, service, "tok-new").code == 0  # into the file, the store refusing it
    service.on("DELETE", "/v1/tokens/current", status=204)
    r = cli.run("logout")
    assert (r.code, r.out) == (1, "")
    assert r.err == ("Error: couldn't remove the token from %s (it is locked); unlock it and sign out again\n"
                     % store.name)
    assert json.loads(settings(cli))["token"] == "tok-new"
    store.unlock()
    assert cli.run("logout").out == "✓ Signed out\n"
    assert store.token(service.url) is None and not cli.config_path.exists()


def test_logout_forgets_the_tokens_of_every_address(cli, service, store):
    other = FakeService()
    try:
        assert login(cli, service, "tok-first").code == 0
        assert login(cli, other, "tok-second", env={"BRONTAVEL_API": other.url}).code == 0
        other.on("DELETE", "/v1/tokens/current", status=204)
        r = cli.run("logout", env={"BRONTAVEL_API": other.url})
        assert (r.code, r.out, r.err) == (0, "✓ Signed out\n", "")
        assert other.sent("DELETE")[0].headers["authorization"] == "Bearer tok-second"
        assert store.token(service.url) is None and store.token(other.url) is None
        assert cli.run("whoami").err == "Error: not signed in. Run: brontavel login\n"
    finally:
        other.stop()
