"""open, pause and resume."""
import select
import time

import pytest

from conftest import interrupt
from fake_service import answer
from platform_support import PLATFORM

SHOP = {"slug": "shop", "productionUrl": "shop.brontavel.app"}
RESUME, RUNTIME = "/v1/projects/shop/resume", "/v1/projects/shop/runtime"
WAITING = "Resuming shop (up to two minutes if a machine has to start)\n"


@pytest.fixture
def shop(cli, service):
    """Signed in, with the project shop, which the service agrees to resume."""
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body=SHOP)
    service.on("POST", RESUME, answer(200, {}))
    return cli


def test_open_prints_and_launches_the_live_address(shop):
    r = shop.run("open", "shop")
    assert (r.code, r.out, r.err) == (0, "https://shop.brontavel.app\n", "")
    assert shop.browser_calls() == ["https://shop.brontavel.app"]


def test_open_dashboard_uses_the_api_address(cli, service):
    cli.sign_in()
    service.on("GET", "/base/v1/projects/shop", json_body=SHOP)
    r = cli.run("open", "-d", "-p", "shop", env={"BRONTAVEL_API": service.url + "/base/"})
    assert r.out == f"{service.url}/base/projects/shop\n"
    assert cli.browser_calls() == [f"{service.url}/base/projects/shop"]


def test_open_without_production_address_and_without_a_browser(shop, service):
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    PLATFORM.remove_browser(shop)
    r = shop.run("open", "shop")
    assert (r.code, r.out) == (0, "https://\n")


def test_browser_variable_opens_instead_of_the_system_opener(shop):
    chosen = PLATFORM.browser_variable(shop)
    PLATFORM.remove_browser(shop)
    r = shop.run("open", "shop", env={"BROWSER": chosen})
    assert (r.code, r.out, r.err) == (0, "https://shop.brontavel.app\n", "")
    deadline = time.time() + 3
    while not shop.browser_log.exists() and time.time() < deadline:
        time.sleep(0.02)
    assert shop.browser_log.read_text() == "https://shop.brontavel.app\n"  # the address alone, no handler


def test_open_unknown_project(shop, service):
    service.on("GET", "/v1/projects/nope", answer(404, {"detail": "project nope not found"}))
    r = shop.run("open", "nope")
    assert (r.code, r.out, r.err) == (1, "", "Error: project nope not found\n")
    assert shop.browser_calls(expected=0) == []


def test_pause(shop, service):
    service.on("POST", "/v1/projects/shop/pause", answer(200, {"paused": True}))
    r = shop.run("pause", "shop")
    assert (r.code, r.out) == (0, "✓ Paused shop. Resume it with: brontavel resume shop\n")
    assert service.sent("POST")[0].body == b""


def test_pause_refused_by_the_service(shop, service):
    service.on("POST", "/v1/projects/shop/pause", answer(409, {"detail": "shop is a static site; nothing to pause"}))
    assert shop.run("pause", "shop").err == "Error: shop is a static site; nothing to pause\n"


def test_resume_without_waiting(shop, service):
    r = shop.run("resume", "shop", "--no-wait")
    assert (r.code, r.out) == (0, "Resuming shop\n")
    assert service.sent("GET", RUNTIME) == []


@pytest.mark.parametrize("runtime,code,out,err", [
    ({"status": "running"}, 0, WAITING + "✓ Running at https://shop.brontavel.app\n", ""),
    ({"status": "failed", "detail": ""}, 1, WAITING, "Error: it didn't start: \n"),
])
def test_resume_waits_for_the_outcome(shop, service, runtime, code, out, err):
    service.on("GET", RUNTIME, answer(200, runtime))
    start = time.time()
    r = shop.run("resume", "shop")
    assert (r.code, r.out, r.err) == (code, out, err)
    assert time.time() - start >= 2


@pytest.mark.parametrize("status,polls", [
    ("running", 0),   # Ctrl+C in the 2 s pause before the first poll
    ("starting", 1),  # Ctrl+C in the 3 s between two polls
])
def test_ctrl_c_while_resume_waits(shop, service, status, polls):
    service.on("GET", RUNTIME, answer(200, {"status": status}))
    proc = shop.start("resume", "shop")
    # The line is printed once the resume request is answered, just before the pause.
    ready, _, _ = select.select([proc.stdout], [], [], 10)
    assert ready and proc.stdout.readline().startswith(b"Resuming shop")
    code, _, err, seconds = interrupt(proc, ("GET", RUNTIME) if polls else ("POST", RESUME), service)
    assert (code, err) == (130, "")
    assert seconds < 1.5  # far below every wait it interrupts
    assert len(service.sent("GET", RUNTIME)) == polls


# Would set the window title, clear the screen and colour half the address.
HOSTILE = {"slug": "sh\x1b]2;pwned\x07op\x1b[2J", "productionUrl": "shop\x1b[31m.app\x1b]0;pwned\x07"}


@pytest.mark.parametrize("args,lines", [
    (("open", "shop"), ["https://{url}"]),
    (("open", "-d", "shop"), ["{api}/projects/{slug}"]),
    (("pause", "shop"), ["✓ Paused {slug}. Resume it with: brontavel resume {slug}"]),
    (("resume", "shop", "--no-wait"), ["Resuming {slug}"]),
    (("resume", "shop"),
     ["Resuming {slug} (up to two minutes if a machine has to start)", "✓ Running at https://{url}"]),
])
def test_service_text_cannot_drive_the_terminal(cli, service, args, lines):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body=HOSTILE)
    service.on_prefix("POST", "/v1/projects/", answer(200, {}))
    service.on_prefix("GET", "/v1/projects/", answer(200, {"status": "running"}))
    code, screen = cli.run_pty(*args)
    assert code == 0 and "pwned" not in screen.title
    assert screen.rows == [line.format(api=service.url, slug="shop", url="shop.app") for line in lines]
    assert screen.colour(screen.rows[-1]) == "default"
    r = cli.run(*args)  # to a pipe: byte for byte
    assert r.out == "".join(line.format(api=service.url, slug=HOSTILE["slug"], url=HOSTILE["productionUrl"]) + "\n"
                            for line in lines)
