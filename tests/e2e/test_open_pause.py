"""open, pause and resume."""
import select
import signal
import time

from conftest import interrupt
from fake_service import answer
from platform_support import PLATFORM

SHOP = {"slug": "shop", "productionUrl": "shop.brontavel.app"}


def test_open_prints_and_launches_the_live_address(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body=SHOP)
    r = cli.run("open", "shop")
    assert (r.code, r.out, r.err) == (0, "https://shop.brontavel.app\n", "")
    assert cli.browser_calls() == ["https://shop.brontavel.app"]


def test_open_dashboard_uses_the_api_address(cli, service):
    cli.sign_in()
    service.on("GET", "/base/v1/projects/shop", json_body=SHOP)
    r = cli.run("open", "-d", "-p", "shop", env={"BRONTAVEL_API": service.url + "/base/"})
    assert r.out == f"{service.url}/base/projects/shop\n"
    assert cli.browser_calls() == [f"{service.url}/base/projects/shop"]


def test_open_without_production_address_and_without_a_browser(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    PLATFORM.remove_browser(cli)
    r = cli.run("open", "shop")
    assert (r.code, r.out) == (0, "https://\n")


def test_open_unknown_project(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/nope", answer(404, {"detail": "project nope not found"}))
    r = cli.run("open", "nope")
    assert (r.code, r.out, r.err) == (1, "", "Error: project nope not found\n")
    assert cli.browser_calls(expected=0) == []


def test_pause(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body=SHOP)
    service.on("POST", "/v1/projects/shop/pause", answer(200, {"paused": True}))
    r = cli.run("pause", "shop")
    assert (r.code, r.out) == (0, "✓ Paused shop. Resume it with: brontavel resume shop\n")
    assert service.sent("POST")[0].body == b""


def test_pause_refused_by_the_service(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body=SHOP)
    service.on("POST", "/v1/projects/shop/pause", answer(409, {"detail": "shop is a static site; nothing to pause"}))
    assert cli.run("pause", "shop").err == "Error: shop is a static site; nothing to pause\n"


def test_resume_without_waiting(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body=SHOP)
    service.on("POST", "/v1/projects/shop/resume", answer(200, {}))
    r = cli.run("resume", "shop", "--no-wait")
    assert (r.code, r.out) == (0, "Resuming shop\n")
    assert service.sent("GET", "/v1/projects/shop/runtime") == []


def test_resume_waits_until_running(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body=SHOP)
    service.on("POST", "/v1/projects/shop/resume", answer(200, {}))
    service.on("GET", "/v1/projects/shop/runtime", answer(200, {"status": "running"}))
    start = time.time()
    r = cli.run("resume", "shop")
    assert r.code == 0
    assert r.out == ("Resuming shop (up to two minutes if a machine has to start)\n"
                     "✓ Running at https://shop.brontavel.app\n")
    assert time.time() - start >= 2


def test_resume_that_fails_to_start(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body=SHOP)
    service.on("POST", "/v1/projects/shop/resume", answer(200, {}))
    service.on("GET", "/v1/projects/shop/runtime", answer(200, {"status": "failed", "detail": ""}))
    r = cli.run("resume", "shop")
    assert (r.code, r.err) == (1, "Error: it didn't start: \n")


def test_ctrl_c_while_waiting_between_polls(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body=SHOP)
    service.on("POST", "/v1/projects/shop/resume", answer(200, {}))
    service.on("GET", "/v1/projects/shop/runtime", answer(200, {"status": "starting"}))
    proc = cli.start("resume", "shop")
    code, out, err, seconds = interrupt(proc, ("GET", "/v1/projects/shop/runtime"), service)
    assert (code, err) == (130, "")
    assert seconds < 2  # far below every wait it interrupts


def test_ctrl_c_during_the_pause_before_the_first_poll(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body=SHOP)
    service.on("POST", "/v1/projects/shop/resume", answer(200, {}))
    service.on("GET", "/v1/projects/shop/runtime", answer(200, {"status": "running"}))
    proc = cli.start("resume", "shop")
    # The line is printed once the resume request is answered, just before the pause.
    ready, _, _ = select.select([proc.stdout], [], [], 10)
    assert ready and proc.stdout.readline().startswith(b"Resuming shop")
    sent_at = time.time()
    proc.send_signal(signal.SIGINT)
    _, err = proc.communicate(timeout=10)
    assert (proc.returncode, err) == (130, b"")
    assert time.time() - sent_at < 1.5  # the pause is 2 s
    assert service.sent("GET", "/v1/projects/shop/runtime") == []
