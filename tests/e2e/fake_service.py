"""A scripted stand-in for the hosting service, on this computer with a free port.

Each test registers the answers it needs with `on`; every request is recorded with
its headers and body so tests can check exactly what the program sent. Given a test CA it
speaks HTTPS, as the real service does; without one, plain http.
"""
import importlib.util
import json
import socket
import ssl
import sys
import threading
import time
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

_tls_spec = importlib.util.spec_from_file_location(
    "local_service_tls", Path(__file__).resolve().parents[2] / "local-service" / "tls.py")
_tls = importlib.util.module_from_spec(_tls_spec)
_tls_spec.loader.exec_module(_tls)

# How an answer's body is delimited, as servers and proxies do it.
FRAMINGS = ("length", "chunked", "close")


class CertificateAuthority:
    """A certificate authority made for one run, and the certificate it signed for localhost,
    127.0.0.1 and ::1."""

    def __init__(self, folder: Path):
        self.cert, server_cert, server_key = _tls.ensure_certificates(folder, "Brontavel Test CA")
        self.context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        self.context.load_cert_chain(server_cert, server_key)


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


def send(handler, status, headers, pieces, framing):
    """Writes an answer whose body is pieces, each written on its own, framed with a Content-Length,
    as chunks (one a piece) or by closing the connection after it. Among the pieces, a number is the
    seconds to wait before the next, an Event the wait until it is set (at most 10 s)."""
    handler.send_response(status)
    for k, v in headers.items():
        handler.send_header(k, v)
    if status in (204, 304) or handler.command == "HEAD":
        pieces, framing = [], "none"  # no body, so nothing to frame
    elif framing == "chunked" and handler.request_version == "HTTP/1.0":
        framing = "close"  # an HTTP/1.0 client has no chunks: servers send to the close instead
    if framing == "length":
        handler.send_header("Content-Length", str(sum(len(p) for p in pieces if isinstance(p, bytes))))
    elif framing == "chunked":
        handler.send_header("Transfer-Encoding", "chunked")
    elif framing == "close":
        handler.send_header("Connection", "close")
        handler.close_connection = True
    handler.end_headers()
    try:
        for piece in pieces:
            if isinstance(piece, threading.Event):
                piece.wait(10)
            elif not isinstance(piece, bytes):
                time.sleep(piece)
            elif piece:  # an empty chunk would end the body
                handler.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if framing == "chunked" else piece)
        if framing == "chunked":
            handler.wfile.write(b"0\r\n\r\n")
    except OSError:  # the program stopped reading
        handler.close_connection = True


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
    def __init__(self, ca: CertificateAuthority = None, host="127.0.0.1"):
        """Serves https://host:PORT with ca's certificate, or plain http://127.0.0.1:PORT without ca."""
        self.host = host if ca else "127.0.0.1"
        self.scheme = "https" if ca else "http"
        self.framing = "length"  # how answers' bodies are framed: one of FRAMINGS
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
                send(self, step.status, step.headers, [step.body], service.framing)

            do_GET = do_POST = do_DELETE = do_PUT = handle_any

        class Server(ThreadingHTTPServer):
            daemon_threads = True

            def get_request(self):
                sock, address = super().get_request()
                if ca:
                    # The handshake runs on the handler's thread, so one slow client holds up no other.
                    sock = ca.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
                return sock, address

            def shutdown_request(self, request):
                if isinstance(request, ssl.SSLSocket):
                    # Say the connection ends (close_notify), as servers do: without it, a body that runs
                    # to the close would look cut short. The client's own close_notify isn't waited for.
                    try:
                        request.setblocking(False)
                        request.unwrap()
                    except (OSError, ValueError):
                        pass
                super().shutdown_request(request)

            def handle_error(self, request, client_address):
                # A client that refuses the certificate or drops the connection is the test's business.
                if not isinstance(sys.exc_info()[1], OSError):
                    super().handle_error(request, client_address)

        self.server = Server(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.05,), daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"{self.scheme}://{self.host}:{self.server.server_address[1]}"

    def on(self, method, path, *steps, **kwargs):
        """Answers method path with the steps in turn (the last one repeats).
        A step is an Answer, or a callable (request, handler) returning an Answer or
        None when it wrote the answer itself. Keyword arguments make one answer()."""
        if kwargs:
            steps = steps + (answer(**kwargs),)
        with self.lock:
            self.routes[(method, path)] = list(steps)

    def sse(self, *events, cut=False, piece=7, pause=0.0, framing="chunked"):
        """A step that answers with a server-sent event stream, sent chunked as servers do, in pieces of
        `piece` bytes, with a pause between events when given (seconds, or an Event to wait for). An event is
        (name, data, id) with id optional, or raw text. The stream ends after them (cut=True ends it
        without a final line end, mid-event)."""
        def write(req, handler):
            texts = []
            for e in events:
                if isinstance(e, str):
                    texts.append(e)
                    continue
                name, data, *rest = e
                text = f"id: {rest[0]}\n" if rest else ""
                text += f"event: {name}\n"
                if not isinstance(data, str):
                    data = json.dumps(data)
                texts.append(text + "".join(f"data: {line}\n" for line in data.split("\n")) + "\n")
            if cut:
                texts.append("event: lines\ndata: [{\"id\": 99")
            if not pause:
                texts = ["".join(texts)]
            pieces = []
            for n, text in enumerate(texts):
                raw = text.encode()
                pieces += [pause] * bool(n) + [raw[i:i + piece] for i in range(0, len(raw), piece)]
            send(handler, 200, {"Content-Type": "text/event-stream"}, pieces, framing)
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
