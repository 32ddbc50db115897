"""A scripted stand-in for the hosting service, on 127.0.0.1 with a free port.

Each test registers the answers it needs with `on`; every request is recorded with
its headers and body so tests can check exactly what the program sent.
"""
import json
import socket
import threading
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


@dataclass
class Request:
    method: str
    path: str
    headers: dict
    body: bytes
    port: int = 0  # the client's port: the same for requests sent over one connection

    def json(self):
        return json.loads(self.body)


@dataclass
class Answer:
    status: int = 200
    body: bytes = b""
    headers: dict = field(default_factory=dict)


def answer(status=200, json_body=None, body=None, headers=None):
    """An answer with a JSON body (json_body) or raw bytes (body)."""
    headers = dict(headers or {})
    if json_body is not None:
        body = json.dumps(json_body).encode()
        headers.setdefault("Content-Type", "application/json")
    if isinstance(body, str):
        body = body.encode()
    return Answer(status, body or b"", headers)


def streamed(head: bytes, filler: bytes, count: int, tail: bytes):
    """A step that writes head, count times filler, then tail, without holding the body in memory."""
    def write(req, handler):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(head) + len(filler) * count + len(tail)))
        handler.end_headers()
        per_write = max(1, (1 << 20) // len(filler))
        try:
            handler.wfile.write(head)
            for done in range(0, count, per_write):
                handler.wfile.write(filler * min(per_write, count - done))
            handler.wfile.write(tail)
        except OSError:  # the program stopped reading
            handler.close_connection = True
    return write


class FakeService:
    def __init__(self):
        self.routes = {}
        self.prefixes = {}
        self.requests = []
        self.lock = threading.Lock()
        self.release = threading.Event()
        service = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                # Headers and body go out in two writes: with Nagle's algorithm on, the body would
                # wait for the client's delayed ACK, 40 ms per answer. Real services send at once.
                self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

            def handle_any(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                req = Request(self.command, self.path, {k.lower(): v for k, v in self.headers.items()}, body,
                              self.client_address[1])
                with service.lock:
                    service.requests.append(req)
                    steps = service.routes.get((self.command, self.path))
                    if steps is None:
                        steps = next((v for (m, prefix), v in service.prefixes.items()
                                      if m == self.command and self.path.startswith(prefix)), None)
                    step = None
                    if steps:
                        step = steps[0] if len(steps) == 1 else steps.pop(0)
                if step is None:
                    step = answer(404, {"detail": f"no route for {self.command} {self.path}"})
                if callable(step):
                    step = step(req, self)
                    if step is None:
                        return
                self.send_response(step.status)
                for k, v in step.headers.items():
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(step.body)))
                self.end_headers()
                self.wfile.write(step.body)

            do_GET = do_POST = do_DELETE = do_PUT = handle_any

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.05,), daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}"

    def on(self, method, path, *steps, **kwargs):
        """Answers method path with the steps in turn (the last one repeats).
        A step is an Answer, or a callable (request, handler) returning an Answer or
        None when it wrote the answer itself. Keyword arguments make one answer()."""
        if kwargs:
            steps = steps + (answer(**kwargs),)
        with self.lock:
            self.routes[(method, path)] = list(steps)

    def sse(self, *events, cut=False, piece=7):
        """A step that answers with a server-sent event stream, written in pieces of `piece` bytes.
        An event is (name, data, id) with id optional, or raw text. The stream ends by closing the
        connection (cut=True closes it without a final line end, mid-event)."""
        def write(req, handler):
            handler.close_connection = True
            handler.send_response(200)
            handler.send_header("Content-Type", "text/event-stream")
            handler.send_header("Connection", "close")
            handler.end_headers()
            text = ""
            for e in events:
                if isinstance(e, str):
                    text += e
                    continue
                name, data, *rest = e
                if rest:
                    text += f"id: {rest[0]}\n"
                text += f"event: {name}\n"
                if not isinstance(data, str):
                    data = json.dumps(data)
                text += "".join(f"data: {line}\n" for line in data.split("\n")) + "\n"
            if cut:
                text += "event: lines\ndata: [{\"id\": 99"
            raw = text.encode()
            try:
                for i in range(0, len(raw), piece):
                    handler.wfile.write(raw[i:i + piece])
                    handler.wfile.flush()
            except OSError:
                pass
            return None
        return write

    def on_prefix(self, method, prefix, *steps, **kwargs):
        """Like on, for every path that starts with prefix and has no exact route."""
        if kwargs:
            steps = steps + (answer(**kwargs),)
        with self.lock:
            self.prefixes[(method, prefix)] = list(steps)

    def hold(self, req, handler):
        """A step that never answers until the service stops."""
        self.release.wait(30)
        return None

    def sent(self, method=None, path=None):
        with self.lock:
            return [r for r in self.requests if (method is None or r.method == method) and (path is None or r.path == path)]

    def stop(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()
