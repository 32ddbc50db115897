"""Answers sent with chunked framing, as most servers and proxies send them: empty bodies, bodies in
several chunks, and an event stream whose events come one by one with pauses between them."""
import json
import queue
import signal
import threading

import pytest

from conftest import link
from deploy_helpers import Upload
from test_deploy import LIVE_OUTPUT

WAIT = 10  # seconds a step waits for the program; the tests pass far sooner


def chunked(status, *pieces, headers=None):
    """A step that answers with each piece as a chunk of its own; no piece is an empty chunked body.
    A request made as HTTP/1.0 gets the same body close-delimited, since chunks are HTTP/1.1's; a 204
    has no body at all."""
    def write(req, handler):
        handler.send_response(status)
        for name, value in (headers or {}).items():
            handler.send_header(name, value)
        if status == 204:
            handler.end_headers()
            return None
        body = ChunkedBody(handler)
        handler.end_headers()
        for piece in pieces:
            body.send(piece)
        body.end()
        return None
    return write


class ChunkedBody:
    def __init__(self, handler):
        self.handler = handler
        self.chunks = handler.request_version != "HTTP/1.0"
        if self.chunks:
            handler.send_header("Transfer-Encoding", "chunked")
        else:
            handler.send_header("Connection", "close")
            handler.close_connection = True

    def send(self, data):
        data = data.encode() if isinstance(data, str) else data
        self.handler.wfile.write(b"%x\r\n%s\r\n" % (len(data), data) if self.chunks else data)
        self.handler.wfile.flush()

    def end(self):
        if self.chunks:
            self.handler.wfile.write(b"0\r\n\r\n")
            self.handler.wfile.flush()


@pytest.mark.parametrize("command,status,pieces,code,out,err", [
    (("whoami",), 401, (), 1, "", "Error: GET /v1/me: 401 Unauthorized. Run: brontavel login\n"),
    (("whoami",), 401, ('{"detail": ', '"token revoked"}'), 1, "", "Error: token revoked. Run: brontavel login\n"),
    (("whoami",), 200, ('{"login"', ': "ada", "name": "Ada L."', "}"), 0, "ada\n", ""),
    (("whoami",), 200, (), 1, "", "Error: GET /v1/me: the answer is empty\n"),
    (("pause", "shop"), 200, (), 0, "✓ Paused shop. Resume it with: brontavel resume shop\n", ""),
    (("pause", "shop"), 204, (), 0, "✓ Paused shop. Resume it with: brontavel resume shop\n", ""),
])
def test_chunked_answers(cli, service, command, status, pieces, code, out, err):
    cli.sign_in()
    service.on("GET", "/v1/me", chunked(status, *pieces, headers={"Content-Type": "application/json"}))
    service.on("GET", "/v1/projects/shop", chunked(200, '{"slug": "shop"}'))
    service.on("POST", "/v1/projects/shop/pause", chunked(status, *pieces))
    r = cli.run(*command)
    assert (r.code, r.out, r.err) == (code, out, err)


def test_deploy_whose_storage_answers_with_an_empty_chunked_body(cli, service):
    cli.sign_in()
    (cli.cwd / "index.html").write_text("<h1>hi</h1>")
    link(cli.cwd, "shop")
    Upload(service)
    service.on("PUT", "/storage/up-1", chunked(200))
    r = cli.run("deploy")
    assert (r.code, r.out) == (0, LIVE_OUTPUT.format(api=service.url)), r
    assert len(service.sent("PUT")) == 1


def log_event(n):
    record = {"id": str(n), "at": f"2024-05-01T10:00:0{n}Z", "kind": "stdout", "text": f"line {n}",
              "deployment": "d1"}
    return f"id: {n}\nevent: logs\ndata: {json.dumps([record])}\n\n"


def test_each_event_of_a_chunked_stream_is_shown_before_the_next_is_sent(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/api", json_body={"slug": "api", "outputType": "server",
                                                     "latestDeployment": {"id": "d1", "status": "ready"}})
    service.on_prefix("GET", "/v1/projects/api/runtime-logs?", json_body=[])
    shown = [threading.Event() for _ in range(3)]
    done = threading.Event()

    def stream(req, handler):
        handler.send_response(200)
        handler.send_header("Content-Type", "text/event-stream")
        body = ChunkedBody(handler)
        handler.end_headers()
        for n, seen in enumerate(shown, 1):
            text = log_event(n)
            # Each event in two chunks, split inside a line; the next one only once this one is shown.
            body.send(text[:20])
            body.send(text[20:])
            if not seen.wait(WAIT):
                break
        done.wait(WAIT)  # the stream stays open, as a quiet log's does
        return None

    service.on_prefix("GET", "/v1/projects/api/runtime-logs/stream?", stream)
    proc = cli.start("logs", "api", "-f")
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line.decode()) for line in proc.stdout], daemon=True).start()
    try:
        for n, seen in enumerate(shown, 1):
            assert lines.get(timeout=WAIT) == f"10:00:0{n} d1      out  line {n}\n"
            seen.set()
        proc.send_signal(signal.SIGINT)
        assert proc.wait(WAIT) == 130
    finally:
        done.set()
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.stderr.read() == b""
