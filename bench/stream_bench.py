#!/usr/bin/env python3
"""Following long event streams, side by side with curl -sN reading the same stream into a file.

  stream_bench.py BRONTAVEL [--sizes 1000000,3000000,10000000] [--runs 3]

For each size, serves over HTTPS on loopback a build log of that many lines in "lines" events of 100
(followed by `brontavel deploy` of a tiny folder) and a runtime log of that many records in "logs"
events of 100 (followed by `brontavel logs -f`), each event with an id. Both programs trust the
run's test CA, so both pay for TLS as users do. Bodies are written to files first and sent in large
writes by a service process of its own, so the service is never the bottleneck. Runs alternate
(ours, curl, ours, curl ...) so that a machine busy with other work slows both sides alike; the
table gives the medians, the median of the pairwise ratios, and the peak resident memory of each
side."""
import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from http.server import BaseHTTPRequestHandler
from pathlib import Path

from tls_service import Service

BODIES = Path()  # the folder of build.sse and runtime.sse, the bodies being served


def write_sse(path, events):
    with open(path, "w") as f:
        for i, (name, data) in enumerate(events, 1):
            f.write(f"id: {i}\nevent: {name}\ndata: {data}\n\n")


def build_events(n):
    yield "status", '{"status":"building"}'
    for start in range(0, n, 100):
        yield "lines", json.dumps([{"id": i + 1, "at": "2024-05-01T10:00:00Z", "line": f"step {i} compiled module {i % 977}"}
                                   for i in range(start, min(n, start + 100))])
    yield "status", '{"status":"ready","durationMs":1000}'
    yield "end", "{}"


def runtime_events(n):
    for start in range(0, n, 100):
        yield "logs", json.dumps([{"id": f"r{i}", "at": f"2024-05-01T10:{i // 60000 % 60:02}:{i // 1000 % 60:02}Z",
                                   "kind": "stdout", "severity": "info", "text": f"GET /item/{i} 200 {i % 97}ms",
                                   "deployment": "dep1234"} for i in range(start, min(n, start + 100))])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def events(self, name):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        try:
            with open(BODIES / f"{name}.sse", "rb") as f:
                while chunk := f.read(1 << 20):
                    self.wfile.write(chunk)
        except OSError:
            pass  # the reader went away

    def do_GET(self):
        p = self.path
        if p == "/v1/deployments/dep-1/logs/stream":
            return self.events("build")
        if p.startswith("/v1/projects/api/runtime-logs/stream"):
            if self.headers.get("Last-Event-ID"):
                time.sleep(3600)  # nothing more; the driver interrupts
            return self.events("runtime")
        if p.startswith("/v1/projects/api/runtime-logs"):
            return self.reply(200, b"[]")
        if p == "/v1/projects/api":
            return self.reply(200, b'{"slug":"api","outputType":"server"}')
        if p == "/v1/projects/shop":
            return self.reply(200, b'{"slug":"shop","productionUrl":"shop.app"}')
        if p == "/v1/deployments/dep-1":
            return self.reply(200, b'{"id":"dep-1","status":"ready"}')
        self.reply(404, b'{"detail":"no"}')

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.path == "/v1/projects/shop/uploads":
            storage = f"https://127.0.0.1:{self.server.server_address[1]}/storage"
            return self.reply(200, json.dumps({"id": "up-1", "url": storage, "detection": {}}).encode())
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


class LineCounter:
    """Counts the lines of a growing file, reading only what was added since the last call."""

    def __init__(self, path):
        self.f, self.count = open(path, "rb"), 0

    def __call__(self):
        while chunk := self.f.read(1 << 20):
            self.count += chunk.count(b"\n")
        return self.count


def run(cmd, out_path, lines, env, cwd):
    """Runs cmd writing to out_path until it exits or printed `lines` lines (then Ctrl+C);
    returns (seconds, peak KB)."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL, env=env, cwd=cwd)
        printed, peak = LineCounter(out_path), 0
        while proc.poll() is None and printed() < lines:
            peak = max(peak, peak_kb(proc.pid))
            time.sleep(0.005)
        elapsed = time.perf_counter() - start
        peak = max(peak, peak_kb(proc.pid))
        if proc.poll() is None:
            proc.send_signal(signal.SIGINT)
        proc.wait()
    return elapsed, peak


def main():
    global BODIES
    ap = argparse.ArgumentParser()
    ap.add_argument("brontavel")
    ap.add_argument("--sizes", default="1000000,3000000,10000000")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", choices=["build", "runtime"], help="follow one kind of log only")
    a = ap.parse_args()
    binary = os.path.abspath(a.brontavel)

    work = Path(tempfile.mkdtemp())
    BODIES = work
    service = Service(Handler, work)
    url = service.url
    site = work / "site"
    (site / ".brontavel").mkdir(parents=True)
    (site / "index.html").write_text("hi")
    (site / ".brontavel" / "project.json").write_text('{"project": "shop"}')
    env = dict(os.environ, BRONTAVEL_API=url, BRONTAVEL_TOKEN="bench", NO_COLOR="1", TMPDIR=str(work),
               XDG_CONFIG_HOME=str(work), TZ="UTC", SSL_CERT_FILE=str(service.ca))
    out = work / "out.txt"
    kinds = [
        ("build", "build log (deploy)", [binary, "deploy"], f"{url}/v1/deployments/dep-1/logs/stream", build_events),
        ("runtime", "runtime log (logs -f)", [binary, "logs", "api", "-f"],
         f"{url}/v1/projects/api/runtime-logs/stream?since=x", runtime_events),
    ]
    print("| stream | lines | brontavel lines/s | curl -sN lines/s | ratio | brontavel peak MB | curl peak MB |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    try:
        for n in (int(s) for s in a.sizes.split(",")):
            for key, label, cmd, ref_url, events in kinds:
                if a.only and key != a.only:
                    continue
                body = work / f"{key}.sse"
                write_sse(body, events(n))
                ours, theirs, ratios, ours_kb, theirs_kb = [], [], [], 0, 0
                for _ in range(a.runs):
                    t, kb = run(cmd, out, n, env, site)
                    ours.append(t)
                    ours_kb = max(ours_kb, kb)
                    u, kb = run(["curl", "-sN", "--cacert", str(service.ca), ref_url], out, n, env, work)
                    theirs.append(u)
                    theirs_kb = max(theirs_kb, kb)
                    ratios.append(u / t)
                print(f"| {label} | {n:,} | {n / statistics.median(ours):,.0f} | {n / statistics.median(theirs):,.0f} "
                      f"| {statistics.median(ratios):.2f} | {ours_kb / 1024:.1f} | {theirs_kb / 1024:.1f} |", flush=True)
                body.unlink()
    finally:
        service.stop()
        for f in work.rglob("*"):
            if f.is_file():
                f.unlink()
        for d in sorted(work.rglob("*"), reverse=True):
            d.rmdir()
        work.rmdir()


if __name__ == "__main__":
    sys.exit(main())
