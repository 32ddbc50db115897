#!/usr/bin/env python3
"""A local stand-in for the Brontavel hosting service: the API, the storage upload and the
deployed sites, over HTTPS on localhost, with its state in a data folder.

  server.py --data DIR [--port N] [--auto-approve]

Prints its address on the first line of standard output once it serves. The program trusts the
service through SSL_CERT_FILE=DIR/tls/ca.pem."""
import argparse
import json
import mimetypes
import re
import ssl
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, unquote, urlsplit

sys.path.insert(0, str(Path(__file__).resolve().parent))
from builds import BadArchive, check_archive  # noqa: E402
from service import Problem, Service  # noqa: E402
from state import parse_time  # noqa: E402
from tls import ensure_certificates  # noqa: E402

MAX_JSON = 1 << 20
MAX_DISCARD = 16 << 20  # an unwanted body up to this size is read and dropped, so its sender hears the answer
MAX_ARCHIVE = 100 * 1048576
PAGE = 2000


ROUTES = []


def route(method, pattern, auth=True):
    def register(fn):
        ROUTES.append((method, re.compile(pattern + "$"), auth, fn))
        return fn
    return register


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service: Service = None

    def log_message(self, fmt, *args):
        pass

    # -- plumbing

    def send(self, status, body=b"", ctype="application/json", headers=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        if body or status != 204:
            self.send_header("Content-Type", ctype)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def body_json(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_JSON:
            raise Problem(413, "the request body is too large")
        raw = self.rfile.read(length) if length else b""
        self.body_read = True
        if not raw:
            return {}
        try:
            value = json.loads(raw)
        except ValueError:
            raise Problem(400, "the request body is not valid JSON") from None
        if not isinstance(value, dict):
            raise Problem(400, "the request body must be a JSON object")
        return value

    def token(self):
        auth = self.headers.get("Authorization") or ""
        return auth[7:] if auth.startswith("Bearer ") else ""

    def dispatch(self):
        self.body_read = False
        parts = urlsplit(self.path)
        self.query = parse_qs(parts.query)
        path = parts.path
        try:
            for method, pattern, auth, fn in ROUTES:
                m = pattern.match(path)
                if m and method == self.command:
                    if auth and not self.service.state.user_of(self.token()):
                        raise Problem(401, "not signed in or the token was revoked")
                    args = [unquote(g) for g in m.groups()]
                    result = fn(self, *args)
                    if result is not None:
                        self.send(200, result)
                    return
            raise Problem(404, f"no such endpoint: {self.command} {path}")
        except Problem as p:
            self.drain()
            self.send(p.status, {"detail": p.detail})
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True
        except Exception as e:  # a bug here must not take the service down
            self.close_connection = True
            try:
                self.send(500, {"detail": f"internal error: {type(e).__name__}"})
            except OSError:
                pass

    def drain(self):
        """Reads and drops an unread request body (up to a bound), so the client hears the answer."""
        if getattr(self, "body_read", False):
            return
        self.body_read = True
        left = int(self.headers.get("Content-Length") or 0)
        if left > MAX_DISCARD:
            self.close_connection = True
            return
        while left > 0:
            chunk = self.rfile.read(min(left, 1 << 20))
            if not chunk:
                break
            left -= len(chunk)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = dispatch

    # -- sign-in

    @route("POST", r"/v1/cli/login", auth=False)
    def login_start(self):
        device, user = self.service.state.start_login(self.body_json().get("client", ""))
        return {"deviceCode": device, "userCode": user, "url": f"https://{self.service.host}/approve?code={user}",
                "expiresIn": 600, "interval": 1}

    @route("POST", r"/v1/cli/login/poll", auth=False)
    def login_poll(self):
        device = self.body_json().get("deviceCode")
        try:
            token = self.service.state.poll(device, self.service.auto_approve)
        except (KeyError, TypeError):
            raise Problem(404, "unknown or expired sign-in code") from None
        return {"status": "approved", "token": token} if token else {"status": "pending"}

    @route("GET", r"/approve", auth=False)
    def approve_page(self):
        code = (self.query.get("code") or [""])[0]
        safe = re.sub(r"[^0-9-]", "", code)
        self.send(200, f"""<!doctype html><title>Approve this computer</title>
<h1>Sign in to Brontavel (local)</h1><p>Code: <b>{safe}</b></p>
<form method="post" action="/approve"><input type="hidden" name="code" value="{safe}">
<button type="submit">Approve</button></form>""", "text/html; charset=utf-8")

    @route("POST", r"/approve", auth=False)
    def approve(self):
        length = min(int(self.headers.get("Content-Length") or 0), 1024)
        code = (parse_qs(self.rfile.read(length).decode(errors="replace")).get("code") or [""])[0]
        ok = self.service.state.approve(code)
        self.send(200 if ok else 404, "<p>Approved. You can close this page.</p>" if ok
                  else "<p>No such code, or it expired.</p>", "text/html; charset=utf-8")

    @route("GET", r"/v1/me")
    def me(self):
        return {"login": self.service.state.user_of(self.token()), "name": "Local Demo"}

    @route("DELETE", r"/v1/tokens/current")
    def revoke(self):
        self.service.state.revoke(self.token())
        self.send(204)

    # -- projects

    @route("GET", r"/v1/projects")
    def projects(self):
        with self.service.state.lock:
            return [self.service.project_view(p) for p in self.service.data["projects"].values()]

    @route("POST", r"/v1/projects/direct")
    def create(self):
        return self.service.create_project(self.body_json())

    @route("GET", r"/v1/projects/([^/]+)")
    def project(self, slug):
        with self.service.state.lock:
            return self.service.project_view(self.service.project(slug))

    @route("POST", r"/v1/projects/([^/]+)/deployments")
    def redeploy(self, slug):
        self.service.project(slug)
        raise Problem(409, f"{slug} was not imported from GitHub; deploy its folder instead")

    @route("GET", r"/v1/projects/([^/]+)/deployments")
    def project_deployments(self, slug):
        with self.service.state.lock:
            self.service.project(slug)
            deps = sorted((d for d in self.service.data["deployments"].values() if d["projectSlug"] == slug),
                          key=lambda d: -d["seq"])
            return [self.service.deployment(d["id"]) for d in deps]

    @route("POST", r"/v1/projects/([^/]+)/uploads")
    def announce(self, slug):
        return self.service.announce(slug, self.body_json())

    @route("PUT", r"/storage/([A-Za-z0-9_-]+)", auth=False)
    def store(self, upload_id):
        upload = self.service.data["uploads"].get(upload_id)
        if upload is None:
            raise Problem(404, "no such upload address")
        length = int(self.headers.get("Content-Length") or -1)
        if length < 0:
            raise Problem(411, "send the archive with a Content-Length")
        if length > MAX_ARCHIVE:
            self.close_connection = True
            raise Problem(413, "archives may not be larger than 100 MB")
        path = self.service.archive_path(upload_id)
        path.parent.mkdir(parents=True, exist_ok=True)
        self.body_read = True
        with open(path, "wb") as out:
            left = length
            while left:
                chunk = self.rfile.read(min(left, 1 << 20))
                if not chunk:
                    raise Problem(400, "the archive was cut off")
                out.write(chunk)
                left -= len(chunk)
        try:
            check_archive(path)
        except BadArchive as e:
            path.unlink()
            raise Problem(400, str(e)) from None
        with self.service.state.lock:
            upload["stored"] = True
            self.service.state.save()
        self.send(200)

    @route("POST", r"/v1/uploads/([^/]+)/deploy")
    def deploy(self, upload_id):
        self.drain()
        return self.service.deploy_upload(upload_id)

    @route("GET", r"/v1/deployments")
    def deployments(self):
        with self.service.state.lock:
            deps = sorted(self.service.data["deployments"].values(), key=lambda d: -d["seq"])
            return [self.service.deployment(d["id"]) for d in deps]

    @route("GET", r"/v1/deployments/([^/]+)")
    def get_deployment(self, dep_id):
        with self.service.state.lock:
            return self.service.deployment(dep_id)

    @route("GET", r"/v1/deployments/([^/]+)/logs")
    def build_log(self, dep_id):
        self.service.deployment(dep_id)
        try:
            after = int((self.query.get("after") or ["0"])[0])
        except ValueError:
            raise Problem(400, "after must be a whole number") from None
        with self.service.state.lock:
            return [l for l in self.service.data["logs"][dep_id] if l["id"] > after][:PAGE]

    @route("GET", r"/v1/deployments/([^/]+)/logs/stream")
    def build_stream(self, dep_id):
        self.service.deployment(dep_id)
        events = self.service.data["events"][dep_id]
        self.stream(lambda: events, lambda e: e["event"] == "end")

    # -- environment variables

    @route("GET", r"/v1/projects/([^/]+)/env")
    def env(self, slug):
        with self.service.state.lock:
            return self.service.project(slug)["env"]

    @route("POST", r"/v1/projects/([^/]+)/env")
    def env_add(self, slug):
        body = self.body_json()
        items = body.get("vars")
        if not isinstance(items, list) or not all(isinstance(v, dict) and isinstance(v.get("key"), str)
                                                  and v["key"] and isinstance(v.get("value", ""), str)
                                                  for v in items):
            raise Problem(422, "vars must be a list of variables with a key and a text value")
        with self.service.state.lock:
            env = self.service.project(slug)["env"]
            for v in items:
                env[:] = [e for e in env if e["key"] != v["key"]]
                env.append({"key": v["key"], "value": v.get("value", ""), "production": bool(v.get("production")),
                            "preview": bool(v.get("preview"))})
            self.service.state.save()
        return {"saved": len(items)}

    @route("DELETE", r"/v1/projects/([^/]+)/env/([^/]+)")
    def env_rm(self, slug, key):
        with self.service.state.lock:
            env = self.service.project(slug)["env"]
            if not any(e["key"] == key for e in env):
                raise Problem(404, f"{slug} has no variable {key}")
            env[:] = [e for e in env if e["key"] != key]
            self.service.state.save()
        self.send(204)

    # -- runtime

    def since(self):
        value = parse_time((self.query.get("since") or [""])[0])
        if value is None:
            raise Problem(400, "since must be an RFC 3339 time")
        return value

    @route("GET", r"/v1/projects/([^/]+)/runtime-logs")
    def runtime_logs(self, slug):
        self.service.server_project(slug)
        since = self.since()
        with self.service.state.lock:
            return [r for r in self.service.data["runtime"][slug]["records"] if parse_time(r["at"]) >= since]

    @route("GET", r"/v1/projects/([^/]+)/runtime-logs/stream")
    def runtime_stream(self, slug):
        self.service.server_project(slug)
        since = self.since()
        records = self.service.data["runtime"][slug]["records"]

        def batches():
            fresh = [r for r in records if parse_time(r["at"]) >= since]
            return [{"id": i + 1, "event": "logs", "data": json.dumps([r]), "key": r["id"]}
                    for i, r in enumerate(fresh)]
        self.stream(batches, lambda e: False)

    @route("POST", r"/v1/projects/([^/]+)/pause")
    def pause(self, slug):
        return self.service.set_paused(slug, True)

    @route("POST", r"/v1/projects/([^/]+)/resume")
    def resume(self, slug):
        return self.service.set_paused(slug, False)

    @route("GET", r"/v1/projects/([^/]+)/runtime")
    def runtime(self, slug):
        with self.service.state.lock:
            return self.service.runtime_info(slug)

    # -- event streams

    def stream(self, events, last):
        """Sends the events after Last-Event-ID, then new ones as they come, until `last` says so."""
        try:
            sent = int(self.headers.get("Last-Event-ID") or 0)
        except ValueError:
            sent = 0
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Connection", "close")
        self.end_headers()
        state = self.service.state
        while True:
            with state.lock:
                pending = [e for e in events() if e["id"] > sent]
                if not pending:
                    state.changed.wait(15)
                    pending = [e for e in events() if e["id"] > sent]
            if not pending:
                self.wfile.write(b": keep-alive\n\n")
            for e in pending:
                self.wfile.write(f"id: {e['id']}\nevent: {e['event']}\ndata: {e['data']}\n\n".encode())
                sent = e["id"]
                if last(e):
                    self.wfile.flush()
                    return
            self.wfile.flush()

    # -- sites

    @route("GET", r"/sites/([a-z0-9-]+)(/.*)?", auth=False)
    def site(self, slug, rest):
        self.serve_site(slug, None, rest)

    @route("GET", r"/previews/([A-Za-z0-9_]+)(/.*)?", auth=False)
    def preview(self, dep_id, rest):
        d = self.service.data["deployments"].get(dep_id)
        self.serve_site(d["projectSlug"] if d else None, dep_id, rest)

    def serve_site(self, slug, dep_id, rest):
        s = self.service
        if slug is None or slug not in s.data["projects"]:
            raise Problem(404, "no such site")
        if not rest:
            return self.send(301, "", headers={"Location": self.path + "/"})
        runtime = s.data["runtime"][slug]
        if s.data["projects"][slug]["outputType"] == "server" and runtime["paused"]:
            return self.send(503, "<h1>This app is paused</h1>", "text/html; charset=utf-8")
        d = s.site_deployment(slug, dep_id)
        if d is None:
            raise Problem(404, f"{slug} has no ready deployment yet")
        root = (s.folder / "sites" / d["id"]).resolve()
        target = (root / unquote(rest).lstrip("/")).resolve()
        if target != root and root not in target.parents:
            raise Problem(404, "no such file")
        if target.is_dir():
            target = target / "index.html"
        status = 200 if target.is_file() else 404
        s.runtime_record(slug, "request", f"GET {rest} {status}", d["id"], "warning" if status == 404 else "info")
        if status == 404:
            raise Problem(404, "no such file")
        ctype = mimetypes.guess_type(target.name)[0] or "application/octet-stream"
        self.send(200, target.read_bytes(), ctype)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, context):
        super().__init__(address, Handler)
        self.context = context

    def get_request(self):
        sock, addr = super().get_request()
        # The handshake runs on the handler's thread, so one slow client can't hold up the rest.
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):
        pass  # a client that drops its connection is not the service's problem


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True, help="data folder (state, archives, sites, certificates)")
    parser.add_argument("--port", type=int, default=0, help="port on localhost (default: a free one)")
    parser.add_argument("--auto-approve", action="store_true", help="approve every sign-in after its first poll")
    args = parser.parse_args()
    folder = Path(args.data).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    ca, cert, key = ensure_certificates(folder / "tls")
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    Handler.service = Service(folder, args.auto_approve)
    server = Server(("127.0.0.1", args.port), context)
    Handler.service.host = f"localhost:{server.server_address[1]}"
    print(f"https://{Handler.service.host}", flush=True)
    print(f"trust it with: SSL_CERT_FILE={ca}", file=sys.stderr, flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
