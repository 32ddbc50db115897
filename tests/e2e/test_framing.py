"""The main requests, whatever way the service frames its answers' bodies: with a length, in chunks
(an empty body included) or running to the close of the connection."""
import os
import select
import subprocess
import threading
import time

import pytest

from conftest import link
from deploy_helpers import Upload, lines
from fake_service import FRAMINGS, answer
from test_deploy import site

ME = "/v1/me"


def json_answer(cli, service):
    service.on("GET", ME, json_body={"login": "alice"})
    return ("whoami",), (0, "alice\n", "")


def error_with_a_body(cli, service):
    service.on("GET", ME, answer(403, {"detail": "this token may not read it"}))
    return ("whoami",), (1, "", "Error: this token may not read it\n")


def error_without_a_body(cli, service):
    service.on("GET", ME, answer(401, body=""))
    return ("whoami",), (1, "", "Error: GET /v1/me: 401 Unauthorized. Run: brontavel login\n")


def no_content(cli, service):
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    service.on("DELETE", "/v1/projects/shop/env/A", answer(204))
    return ("env", "rm", "A", "-p", "shop"), (
        0, "✓ Deleted A from shop. It stays in running deployments until you redeploy.\n", "")


def storage_put(cli, service):
    site(cli.cwd)
    link(cli.cwd, "shop")
    Upload(service)  # the storage answers 200 with no body
    return ("deploy", "--no-wait"), (0, f"Deploying shop Ship it\nDashboard: {service.url}/deployments/dep-1\n",
                                     "Packed 2 files, 1 KB\nDetected: Astro 4 · Static site\n")


def event_stream(cli, service):
    """The build log, whose next event waits until the program has printed the first (the Event
    returned last, for the test to set)."""
    seen = threading.Event()
    service.on("GET", "/v1/projects/api", json_body={"slug": "api", "latestDeployment": {"id": "dep-9"}})
    service.on("GET", "/v1/deployments/dep-9/logs/stream", service.sse(
        ("lines", lines("compiling"), 1), ("lines", lines("linking", start=2), 2), ("status", {"status": "ready"}, 3),
        ("end", "", 4), pause=seen, framing=service.framing))
    return ("logs", "api", "--build", "-f"), (0, "10:00:00  compiling\n10:00:00  linking\n", ""), seen


def first_line(proc, timeout=10):
    """The first line the program writes, read as soon as it comes."""
    out, deadline = b"", time.time() + timeout
    while not out.endswith(b"\n") and select.select([proc.stdout], [], [], max(0, deadline - time.time()))[0]:
        chunk = os.read(proc.stdout.fileno(), 4096)
        if not chunk:
            break
        out += chunk
    return out


# Plain http to this computer too: transports read it apart from TLS, and local stand-ins speak it.
@pytest.mark.parametrize("scheme", ["https", "http"])
@pytest.mark.parametrize("framing", FRAMINGS)
@pytest.mark.parametrize("case", [json_answer, error_with_a_body, error_without_a_body, no_content, storage_put,
                                  event_stream])
def test_main_requests_whatever_the_framing(cli, service, plain_service, scheme, framing, case):
    if scheme == "http":
        service = plain_service
    cli.sign_in()
    service.framing = framing
    args, expected, *seen = case(cli, service)
    proc = cli.start(*args, env={"BRONTAVEL_API": service.url})
    early = b""
    for gate in seen:
        # A held-back event would come only with the rest, which waits for this one to be shown.
        early = first_line(proc)
        assert early == expected[1].encode().partition(b"\n")[0] + b"\n"
        gate.set()
    out, err = proc.communicate(timeout=20)
    assert (proc.returncode, (early + out).decode(), err.decode()) == expected
