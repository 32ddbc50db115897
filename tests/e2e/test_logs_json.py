"""logs --json: one JSON object per line on standard output, for runtime and build logs, followed too."""
import json
import time

from conftest import interrupt
from deploy_helpers import lines
from fake_service import answer
from test_logs import FETCH, STREAM, api, on_runtime, record, sent  # noqa: F401 (fixture)


def objects(out):
    assert out.endswith("\n")
    return [json.loads(line) for line in out.splitlines()]


def test_runtime_records_one_per_line(api, service):
    on_runtime(service, [
        record("1", 1, "started\n", "system", "", dep="abc"),
        record("2", 2, 'GET /a "quoted" 200', "request", "warning"),
        record("3", 3, "line one\r\nline two\n\x1b[31mred", "stderr", "error"),
        record("1", 5, "duplicate"),
    ])
    r = api.run("logs", "api", "--json")
    assert (r.code, r.err) == (0, ""), r
    assert r.out.count("\n") == 3  # the texts' own line breaks stay inside their strings
    assert objects(r.out) == [
        {"time": "2024-05-01T10:00:01Z", "deployment": "abc", "stream": "system", "level": None,
         "text": "started\n", "id": "1"},
        {"time": "2024-05-01T10:00:02Z", "deployment": "d1", "stream": "request", "level": "warning",
         "text": 'GET /a "quoted" 200', "id": "2"},
        {"time": "2024-05-01T10:00:03Z", "deployment": "d1", "stream": "stderr", "level": "error",
         "text": "line one\r\nline two\n\x1b[31mred", "id": "3"},
    ]


def test_nothing_logged_leaves_standard_output_empty(api, service):
    on_runtime(service, [])
    r = api.run("logs", "api", "--json")
    assert (r.code, r.out, r.err) == (0, "", "Nothing logged in the last 1h0m0s.\n")


def test_follow(api, service):
    on_runtime(service, [record("a", 1, "first")])
    batch = [record("c", 9, "newest"), record("a", 1, "first"), record("b", 5, "middle")]
    service.on_prefix("GET", STREAM, service.sse(("logs", batch, 1)), service.hold)
    proc = api.start("logs", "api", "-f", "--json")
    deadline = time.time() + 10
    while len(sent(service, STREAM)) < 2 and time.time() < deadline:
        time.sleep(0.02)
    code, out, err, _ = interrupt(proc, ("GET", sent(service, STREAM)[-1].path), service)
    assert (code, err) == (130, "")
    assert [(o["id"], o["text"], o["time"]) for o in objects(out)] == [
        ("a", "first", "2024-05-01T10:00:01Z"), ("b", "middle", "2024-05-01T10:00:05Z"),
        ("c", "newest", "2024-05-01T10:00:09Z")]


def test_build_log_paged(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/deployments/dep-5", json_body={"id": "dep-5", "status": "ready"})
    service.on("GET", "/v1/deployments/dep-5/logs?after=0", answer(200, lines("npm ci", "done")))
    r = cli.run("logs", "--build", "--deployment", "dep-5", "--json")
    assert (r.code, r.err) == (0, "")
    assert objects(r.out) == [
        {"time": "2024-05-01T10:00:00Z", "deployment": "dep-5", "stream": "build", "level": None,
         "text": "npm ci", "id": 1},
        {"time": "2024-05-01T10:00:01Z", "deployment": "dep-5", "stream": "build", "level": None,
         "text": "done", "id": 2},
    ]


def test_build_log_followed(api, service):
    service.on("GET", "/v1/deployments/dep-9/logs/stream",
               service.sse(("lines", lines("compiling"), 1), ("status", {"status": "ready"}, 2), ("end", "", 3)))
    r = api.run("logs", "api", "--build", "-f", "--json")
    assert (r.code, r.err) == (0, "")
    assert objects(r.out) == [{"time": "2024-05-01T10:00:00Z", "deployment": "dep-9", "stream": "build",
                               "level": None, "text": "compiling", "id": 1}]
