#!/usr/bin/env python3
"""Following long event streams, side by side with curl -N reading the same stream into a file.

  stream_bench.py BRONTAVEL [LINES]

Serves, on loopback, a build log of LINES lines in "lines" events of 100 (followed by
`brontavel deploy` of a tiny folder) and a runtime log of LINES records in "logs" events of 100
(followed by `brontavel logs -f`). Reports lines per second, peak memory and the ratio to curl."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

BIN = os.path.abspath(sys.argv[1])
N = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000


def sse(events):
    parts = []
    for i, (name, data) in enumerate(events, 1):
        parts.append(f"id: {i}\nevent: {name}\ndata: {data}\n\n")
    return "".join(parts).encode()


def build_log():
    events = [("status", '{"status":"building"}')]
    for start in range(0, N, 100):
        batch = [{"id": i + 1, "at": "2024-05-01T10:00:00Z", "line": f"step {i} compiled module {i % 977}"}
                 for i in range(start, min(N, start + 100))]
        events.append(("lines", json.dumps(batch)))
    events += [("status", '{"status":"ready","durationMs":1000}'), ("end", "{}")]
    return sse(events)


def runtime_log():
    events = []
    for start in range(0, N, 100):
        batch = [{"id": f"r{i}", "at": "2024-05-01T10:00:00Z", "kind": "stdout", "severity": "info",
                  "text": f"GET /item/{i} 200 {i % 97}ms", "deployment": "dep1234"}
                 for i in range(start, min(N, start + 100))]
        events.append(("logs", json.dumps(batch)))
    return sse(events)


BODIES = {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def reply(self, status, body, ctype="application/json", close=False):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        p = self.path
        if p == "/v1/deployments/dep-1/logs/stream":
            return self.reply(200, BODIES["build"], "text/event-stream", close=True)
        if p.startswith("/v1/projects/api/runtime-logs/stream"):
            if self.headers.get("Last-Event-ID"):
                time.sleep(3600)  # nothing more; the driver interrupts
            return self.reply(200, BODIES["runtime"], "text/event-stream", close=True)
        if p.startswith("/v1/projects/api/runtime-logs"):
            return self.reply(200, b"[]")
        if p == "/v1/projects/api":
            return self.reply(200, b'{"slug":"api","outputType":"server"}')
        if p == "/v1/projects/shop":
            return self.reply(200, b'{"slug":"shop","productionUrl":"shop.app"}')
        self.reply(404, b'{"detail":"no"}')

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.path == "/v1/projects/shop/uploads":
            return self.reply(200, json.dumps({"id": "up-1", "url": f"{URL}/storage", "detection": {}}).encode())
        if self.path == "/v1/uploads/up-1/deploy":
            return self.reply(200, b'{"id":"dep-1","commitMessage":"bench"}')
        self.reply(404, b'{"detail":"no"}')

    def do_PUT(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        self.reply(200, b"")


def peak_kb(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_until(cmd, out_path, done, env, cwd):
    """Runs cmd writing to out_path until done(out_path) holds; returns (seconds, peak KB)."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL, env=env, cwd=cwd)
        peak = 0
        while proc.poll() is None and not done(out_path):
            peak = max(peak, peak_kb(proc.pid))
            time.sleep(0.005)
        elapsed = time.perf_counter() - start
        peak = max(peak, peak_kb(proc.pid))
        if proc.poll() is None:
            proc.send_signal(signal.SIGINT)
        proc.wait()
    return elapsed, peak


def line_count_at_least(n):
    def check(path):
        with open(path, "rb") as f:
            return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b"")) >= n
    return check


def main():
    global URL
    BODIES["build"], BODIES["runtime"] = build_log(), runtime_log()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    URL = f"http://127.0.0.1:{server.server_address[1]}"
    threading.Thread(target=server.serve_forever, daemon=True).start()
    work = Path(tempfile.mkdtemp())
    (work / "site").mkdir()
    (work / "site" / "index.html").write_text("hi")
    (work / "site" / ".brontavel").mkdir()
    (work / "site" / ".brontavel" / "project.json").write_text('{"project": "shop"}')
    env = dict(os.environ, BRONTAVEL_API=URL, BRONTAVEL_TOKEN="bench", NO_COLOR="1", TMPDIR=str(work),
               XDG_CONFIG_HOME=str(work), TZ="UTC")
    out = work / "out.txt"
    rows = []
    for label, cmd, ref, total in [
        ("build log (deploy)", [BIN, "deploy"], ["curl", "-sN", f"{URL}/v1/deployments/dep-1/logs/stream"], N),
        ("runtime log (logs -f)", [BIN, "logs", "api", "-f"],
         ["curl", "-sN", f"{URL}/v1/projects/api/runtime-logs/stream?since=x"], N),
    ]:
        ours, ours_kb = run_until(cmd, out, line_count_at_least(total), env, work / "site")
        theirs, theirs_kb = run_until(ref, out, lambda p: False, env, work)
        rows.append((label, total / ours, ours_kb, total / theirs, theirs_kb, theirs / ours))
    print(f"| stream ({N:,} lines) | brontavel lines/s | peak MB | curl -N lines/s | curl peak MB | ratio |")
    print("|---|---:|---:|---:|---:|---:|")
    for label, ours, ours_kb, theirs, theirs_kb, ratio in rows:
        print(f"| {label} | {ours:,.0f} | {ours_kb / 1024:.1f} | {theirs:,.0f} | {theirs_kb / 1024:.1f} | {ratio:.2f} |")
    server.shutdown()


if __name__ == "__main__":
    main()
