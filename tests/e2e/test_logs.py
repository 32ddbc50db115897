"""logs: runtime logs of a server app, followed live, and build logs."""
import os
import re
import signal
import subprocess
import time
import urllib.parse
from datetime import datetime, timedelta, timezone

import pytest

from conftest import interrupt
from platform_support import PLATFORM, program_bytes_on_terminal
from deploy_helpers import lines
from fake_service import answer

SERVER = {"slug": "api", "outputType": "server", "latestDeployment": {"id": "dep-9", "status": "ready"}}


def record(rid, second, text="hello", kind="stdout", severity="info", dep="d1"):
    return {"id": rid, "at": f"2024-05-01T10:00:{second:02}Z", "kind": kind, "severity": severity, "text": text,
            "deployment": dep}


def since_of(path):
    return datetime.fromisoformat(urllib.parse.unquote(path.split("since=")[1]).replace("Z", "+00:00"))


@pytest.fixture
def api(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/api", json_body=SERVER)
    return cli


FETCH = "/v1/projects/api/runtime-logs?since="
STREAM = "/v1/projects/api/runtime-logs/stream?since="


def on_runtime(service, records):
    service.on_prefix("GET", FETCH, answer(200, records))


def sent(service, prefix):
    return [q for q in service.sent("GET") if q.path.startswith(prefix)]


def follow_then_interrupt(api, service, connections, *args):
    """Runs the command until the service has seen `connections` stream requests, then sends Ctrl+C."""
    proc = api.start(*args)
    deadline = time.time() + 10
    while len(sent(service, STREAM)) < connections and time.time() < deadline:
        time.sleep(0.02)
    return interrupt(proc, ("GET", sent(service, STREAM)[-1].path), service)


def test_prints_records_with_labels_and_padding(api, service):
    on_runtime(service, [
        record("1", 1, "started\n\n", "system", dep="abc"),
        record("2", 2, "GET / 200", "request", "warning", dep="deploy-long"),
        record("3", 3, "line one\r\nline two\n", "stderr", "error"),
        record("4", 4, "odd", "weird"),
        record("1", 5, "duplicate"),
    ])
    r = api.run("logs", "api")
    assert r.code == 0, r
    assert r.out == ("10:00:01 abc     sys  started\n"
                     "10:00:02 deploy-long req  GET / 200\n"
                     "10:00:03 d1      err  line one\r\nline two\n"
                     "10:00:04 d1        odd\n")
    (req,) = sent(service, FETCH)
    assert re.fullmatch(r"/v1/projects/api/runtime-logs\?since=\d{4}-\d\d-\d\dT\d\d%3A\d\d%3A\d\d(\.\d+)?Z", req.path)
    assert abs(datetime.now(timezone.utc) - timedelta(hours=1) - since_of(req.path)) < timedelta(seconds=30)


def coloured_logs(api, service):
    on_runtime(service, [record("1", 1, "bad", "request", "warning"), record("2", 2, "worse", "", "error")])
    code, screen = api.run_pty("logs", "api", env={"NO_COLOR": None, "TERM": "xterm"})
    assert code == 0
    return screen


def test_severity_colours(api, service):
    screen = coloured_logs(api, service)
    assert screen.rows == ["10:00:01 d1      req  bad", "10:00:02 d1        worse"]
    assert (screen.colour("bad"), screen.colour("worse"), screen.colour("10:00:01 d1")) == ("brown", "red", "default")


@program_bytes_on_terminal
def test_severity_colours_and_dim_fields(api, service):
    assert coloured_logs(api, service).raw.splitlines() == [
        "\x1b[2m10:00:01\x1b[0m \x1b[2md1     \x1b[0m \x1b[2mreq\x1b[0m  \x1b[33mbad\x1b[0m",
        "\x1b[2m10:00:02\x1b[0m \x1b[2md1     \x1b[0m \x1b[2m\x1b[0m  \x1b[31mworse\x1b[0m"]


def test_log_lines_keep_their_colour_but_cannot_drive_the_terminal(api, service):
    text = "\x1b[31mred\x1b[0m\x1b]2;pwned\x07 plain\x1b]8;;https://evil.test\x1b\\link\x1b]8;;\x1b\\"
    on_runtime(service, [record("1", 1, text)])
    code, screen = api.run_pty("logs", "api", env={"NO_COLOR": None, "TERM": "xterm"})
    assert code == 0 and "pwned" not in screen.title
    assert screen.rows == ["10:00:01 d1      out  red plainlink"]
    assert (screen.colour("red"), screen.colour("plainlink")) == ("red", "default")
    r = api.run("logs", "api")  # to a pipe: byte for byte
    assert r.out == "10:00:01 d1      out  " + text + "\n"


@pytest.mark.parametrize("since,shown,hours_back", [("48h", "24h0m0s", 24), ("0", "0s", 0), ("90m", "1h30m0s", 1.5)])
def test_nothing_logged(api, service, since, shown, hours_back):
    on_runtime(service, [])
    r = api.run("logs", "api", "--since", since)
    assert r.out == f"Nothing logged in the last {shown}.\n"
    (req,) = sent(service, FETCH)
    assert abs(datetime.now(timezone.utc) - timedelta(hours=hours_back) - since_of(req.path)) < timedelta(seconds=30)


def test_static_site_has_no_runtime_logs(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/blog", json_body={"slug": "blog", "outputType": "",
                                                     "latestDeployment": {"id": "d"}})
    r = cli.run("logs", "blog", "--deployment", "ignored")
    assert r.err == ("Error: blog is a static site, so nothing runs after the build. See its build log: "
                     "brontavel logs --build\n")


def test_follow_prints_the_overlap_once_and_batches_oldest_first(api, service):
    on_runtime(service, [record("a", 1, "first")])
    batch = [record("c", 9, "newest"), record("a", 1, "first"), record("b", 5, "middle")]
    service.on_prefix("GET", STREAM, service.sse(("logs", batch, 1), ("other", "{}", 2)), service.hold)
    code, out, err, seconds = follow_then_interrupt(api, service, 2, "logs", "api", "-f")
    assert (code, err) == (130, "")
    assert out == "10:00:01 d1      out  first\n10:00:05 d1      out  middle\n10:00:09 d1      out  newest\n"
    (fetch,) = sent(service, FETCH)
    first, second = sent(service, STREAM)[:2]
    # The stream starts a minute before the first fetch was asked for (fetch start + 1h).
    gap = since_of(fetch.path) + timedelta(hours=1) - since_of(first.path)
    assert timedelta(seconds=59) <= gap <= timedelta(seconds=65)
    assert second.headers["last-event-id"] == "2"
    assert seconds < 2  # far below every wait it interrupts


def test_follow_with_an_empty_first_answer_waits_quietly(api, service):
    on_runtime(service, [])
    service.on_prefix("GET", STREAM, service.hold)
    code, out, err, _ = follow_then_interrupt(api, service, 1, "logs", "api", "--follow")
    assert (code, out, err) == (130, "", "")


def test_a_reconnect_that_sends_again_prints_only_what_is_new(api, service):
    # The fetch holds a record from long before the stream's start; the first connection brings the
    # overlap again, an event with an id (a resume point) and one without; the reconnect resumes
    # after the id but sends the fetched record and the event without id again, then a new one.
    on_runtime(service, [record("old", 1, "from before the overlap"), record("a", 30, "overlap")])
    first = service.sse(("logs", [record("a", 30, "overlap"), record("b", 40, "b")], 1),
                        ("logs", [record("c", 50, "c")]))
    again = service.sse(("logs", [record("old", 1, "from before the overlap"), record("c", 50, "c"),
                                  record("d", 55, "d")], 2))
    service.on_prefix("GET", STREAM, first, again, service.hold)
    code, out, err, _ = follow_then_interrupt(api, service, 3, "logs", "api", "-f")
    assert (code, err) == (130, "")
    assert [l.split("out  ", 1)[1] for l in out.splitlines()] == ["from before the overlap", "overlap", "b", "c", "d"]
    assert [q.headers.get("last-event-id") for q in sent(service, STREAM)[:3]] == [None, "1", "2"]


def test_a_record_sent_again_in_a_later_event_or_from_the_start_is_printed_once(api, service):
    on_runtime(service, [])
    events = [("logs", [record("a", 1, "a"), record("b", 2, "b")], 1),
              ("logs", [record("b", 2, "b"), record("c", 3, "c")], 2)]
    # The reconnect ignores Last-Event-ID: everything from the start again, then something new.
    again = events + [("logs", [record("c", 3, "c"), record("d", 4, "d")], 3)]
    service.on_prefix("GET", STREAM, service.sse(*events), service.sse(*again), service.hold)
    code, out, err, _ = follow_then_interrupt(api, service, 3, "logs", "api", "-f")
    assert (code, err) == (130, "")
    assert [l.split("out  ", 1)[1] for l in out.splitlines()] == ["a", "b", "c", "d"]


@pytest.mark.parametrize("args", [("api", "-f"), ("api", "--build", "-f")])
def test_ctrl_c_while_waiting_to_reconnect_exits_130(api, service, args):
    dropped = service.sse()
    service.on_prefix("GET", STREAM, dropped)
    service.on("GET", "/v1/deployments/dep-9/logs/stream", dropped)
    on_runtime(service, [])
    proc = api.start("logs", *args)
    prefix = "/v1/deployments/dep-9/logs/stream" if "--build" in args else STREAM
    deadline = time.time() + 10
    while len(sent(service, prefix)) < 2 and time.time() < deadline:
        time.sleep(0.02)
    code, out, err, seconds = interrupt(proc, ("GET", sent(service, prefix)[-1].path), service)
    assert (code, out) == (130, "") and "Error" not in err
    assert seconds < 2


def test_a_full_build_log_page_that_does_not_advance_stops(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/deployments/dep-5", json_body={"id": "dep-5", "status": "ready"})
    page = lines(*[f"l{i}" for i in range(2000)])
    service.on("GET", "/v1/deployments/dep-5/logs?after=0", answer(200, page))
    service.on("GET", "/v1/deployments/dep-5/logs?after=2000", answer(200, page))  # after is ignored
    r = cli.run("logs", "--build", "--deployment", "dep-5")
    assert (r.code, len(r.out.splitlines())) == (1, 2000)
    assert r.err == "Error: the build log does not move past line 2000: the service sent a full page again\n"
    assert len(service.sent("GET")) == 3


@pytest.mark.parametrize("page,printed,error,requests", [
    # after is ignored and every answer is longer than a page
    (lines(*[f"l{i}" for i in range(2500)]), 2500,
     "the build log does not move past line 2500: the service sent a full page again", 3),
    # a first page whose lines carry no position: shown, then nothing more can be asked for
    ([{**line, "id": 0} for line in lines(*[f"l{i}" for i in range(2000)])], 2000,
     "the build log does not move past line 0", 2),
])
def test_a_build_log_page_of_a_page_or_more_that_does_not_advance_stops(cli, service, page, printed, error, requests):
    cli.sign_in()
    service.on("GET", "/v1/deployments/dep-5", json_body={"id": "dep-5", "status": "ready"})
    service.on_prefix("GET", "/v1/deployments/dep-5/logs?after=", answer(200, page))
    r = cli.run("logs", "--build", "--deployment", "dep-5", timeout=20)
    assert (r.code, r.err) == (1, f"Error: {error}\n")
    assert len(r.out.splitlines()) == printed and r.out.endswith(f"  l{printed - 1}\n")
    assert len(service.sent("GET")) == requests


def test_build_log_of_a_given_deployment_pages_through(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/deployments/dep-5", json_body={"id": "dep-5", "status": "ready"})
    service.on("GET", "/v1/deployments/dep-5/logs?after=0",
               answer(200, lines(*[f"l{i}" for i in range(2000)])))
    service.on("GET", "/v1/deployments/dep-5/logs?after=2000", answer(200, []))
    r = cli.run("logs", "--build", "--deployment", "dep-5", "ignored-project")
    assert r.code == 0
    assert len(r.out.splitlines()) == 2000 and r.out.endswith("  l1999\n")
    assert not [q for q in service.sent() if q.path.startswith("/v1/projects")]


def test_build_log_of_the_newest_deployment_live(api, service):
    service.on("GET", "/v1/deployments/dep-9/logs/stream",
               service.sse(("lines", lines("compiling"), 1), ("status", {"status": "ready"}, 2), ("end", "", 3)))
    r = api.run("logs", "api", "--build", "-f")
    assert (r.code, r.out) == (0, "10:00:00  compiling\n")


def test_build_log_without_deployments(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/new", json_body={"slug": "new", "outputType": "server"})
    assert cli.run("logs", "new", "--build").err == "Error: new has no deployments yet\n"


def test_first_fetch_failure_prints_nothing(api, service):
    service.on_prefix("GET", FETCH, answer(503, {"detail": "logs are resting"}))
    r = api.run("logs", "api")
    assert (r.code, r.out, r.err) == (1, "", "Error: logs are resting\n")


def test_times_are_shown_in_the_local_time_zone(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/deployments/dep-5", json_body={"id": "dep-5", "status": "ready"})
    service.on("GET", "/v1/deployments/dep-5/logs?after=0",
               answer(200, [{"id": 1, "at": "2024-05-01T10:00:00.999+02:00", "line": "offset"}]))
    r = cli.run("logs", "--build", "--deployment", "dep-5", env=PLATFORM.zone("Asia/Kolkata", "+05:30"))
    assert r.out == "13:30:00  offset\n"


def start_into_a_stalled_pipe(cli, service, *args):
    """Starts the program with its output on a pipe nobody reads, once that pipe is full."""
    on_runtime(service, [record(f"r{i}", i % 60, "x" * 200) for i in range(2000)])
    reader, writer = os.pipe()
    proc = subprocess.Popen(PLATFORM.command(args), stdin=subprocess.DEVNULL, stdout=writer,
                            stderr=subprocess.PIPE, env=cli.environment(None), cwd=cli.cwd)
    os.close(writer)
    deadline = time.time() + 10
    while not sent(service, FETCH) and time.time() < deadline:
        time.sleep(0.02)
    time.sleep(PLATFORM.launch_time / 2)  # long enough to fill the pipe and wait on it
    assert proc.poll() is None, "the program ended without waiting on its output"
    return proc, reader


@pytest.mark.skipif(PLATFORM.name == "windows", reason="on Windows a write to a full pipe ends at the second Ctrl+C")
@pytest.mark.parametrize("sig,code", [(signal.SIGTERM, 143), (signal.SIGINT, 130)])
def test_a_signal_ends_a_run_whose_output_nobody_reads(api, service, sig, code):
    proc, reader = start_into_a_stalled_pipe(api, service, "logs", "api")
    try:
        proc.send_signal(sig)
        assert proc.wait(timeout=5) == code
        assert proc.stderr.read() == b""
    finally:
        proc.kill()
        os.close(reader)


def test_a_second_ctrl_c_ends_the_run_at_once(api, service):
    proc, reader = start_into_a_stalled_pipe(api, service, "logs", "api")
    try:
        proc.send_signal(signal.SIGINT)
        time.sleep(0.5)
        proc.send_signal(signal.SIGINT)
        assert proc.wait(timeout=5) == 130
    finally:
        proc.kill()
        os.close(reader)
