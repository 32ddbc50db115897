#!/usr/bin/env python3
"""Where a deploy's fixed time goes, two builds side by side (runs alternate), against the loopback
HTTPS service of stream_bench.py.

  deploy_phases.py BEFORE AFTER [--runs 20] [--folder DIR]

Without --folder: the time from start to the first build-log line of `deploy` of a one-file folder
that is no git working copy. With --folder DIR (a tree from gen_tree.py, say): `deploy --no-wait`
of DIR, whole run and the part after the "Packed" line (what still waits once packing is done)."""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import stream_bench
from tls_service import Service


def first_line(binary, env, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen([binary, "deploy"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, cwd=cwd)
    seen = b""
    while True:  # the first log line comes after "Dashboard: …" and an empty line
        chunk = proc.stdout.read1(65536)
        seen += chunk
        if not chunk or b"\n" in seen.partition(b"\n\n")[2]:
            break
    elapsed = time.perf_counter() - start
    proc.send_signal(signal.SIGINT)
    proc.wait()
    proc.stdout.close()
    return elapsed


def folder_deploy(binary, env, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen([binary, "deploy", "--no-wait"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=env, cwd=cwd)
    packed = None
    for line in proc.stderr:
        if line.startswith(b"Packed"):
            packed = time.perf_counter()
    end = time.perf_counter()
    if proc.wait() != 0 or packed is None:
        sys.exit(f"{binary} deploy failed")
    return end - start, end - packed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--folder")
    a = ap.parse_args()
    binaries = [os.path.abspath(a.before), os.path.abspath(a.after)]

    work = Path(tempfile.mkdtemp())
    stream_bench.BODIES = work
    stream_bench.write_sse(work / "build.sse", stream_bench.build_events(1000))
    service = Service(stream_bench.Handler, work)
    env = dict(os.environ, BRONTAVEL_API=service.url, BRONTAVEL_TOKEN="bench", NO_COLOR="1",
               TMPDIR=str(work), XDG_CONFIG_HOME=str(work), TZ="UTC", SSL_CERT_FILE=str(service.ca))
    try:
        if a.folder:
            site = Path(a.folder)
        else:
            site = work / "site"
            site.mkdir()
            (site / "index.html").write_text("hi")
        (site / ".brontavel").mkdir(exist_ok=True)
        (site / ".brontavel" / ".gitignore").write_text("*\n")
        (site / ".brontavel" / "project.json").write_text('{"project": "shop"}')
        results = {b: [] for b in binaries}
        for i in range(a.runs):
            for b in binaries if i % 2 == 0 else reversed(binaries):
                results[b].append(folder_deploy(b, env, site) if a.folder else first_line(b, env, site))
        for b in binaries:
            if a.folder:
                whole, tail = zip(*results[b])
                print(f"{b}: whole run {statistics.median(whole):.3f} s, after packing "
                      f"{statistics.median(tail) * 1000:.0f} ms (medians of {a.runs})")
            else:
                print(f"{b}: first log line after {statistics.median(results[b]) * 1000:.1f} ms "
                      f"(median of {a.runs}, fastest {min(results[b]) * 1000:.1f} ms)")
    finally:
        service.stop()
        for f in sorted(work.rglob("*"), reverse=True):
            f.rmdir() if f.is_dir() else f.unlink()
        work.rmdir()


if __name__ == "__main__":
    sys.exit(main())
