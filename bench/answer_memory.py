#!/usr/bin/env python3
"""Peak memory against the size of an API answer, side by side with curl reading the same answer.

  answer_memory.py BRONTAVEL [OTHER_BRONTAVEL]

Serves, on loopback, `env ls` answers of growing lists of variables, a list of 16,777,217 empty
records (more than simdjson's item count holds) and a `whoami` answer of one object just under
64 MiB; runs each program on each answer with its output to /dev/null and prints the exit code,
the seconds and the peak resident set size (from /usr/bin/time). OTHER_BRONTAVEL is an older build
to compare with."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from fake_service import FakeService, streamed  # noqa: E402

PROGRAMS = [os.path.abspath(p) for p in sys.argv[1:]]
VARS = "/v1/projects/shop/env"
RECORD = b'{"key":"SOME_SETTING_NAME","value":"a value of moderate length","production":true,"preview":false}'


def variables(n):
    return streamed(b"[" + RECORD, b"," + RECORD, n - 1, b"]"), len(RECORD) * n + n + 1


def empty_records(n):
    return streamed(b"[{}", b",{}", n - 1, b"]"), 3 * n + 1


def one_object(size):
    head, tail = b'{"login":"bench","pad":"', b'"}'
    return streamed(head, b"x", size - len(head) - len(tail), tail), size


def measure(command, env):
    timing = subprocess.run(["/usr/bin/time", "-f", "%x %e %M", *command], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    code, seconds, kb = timing.stderr.strip().splitlines()[-1].split()
    return f"exit {code:>3}  {float(seconds):6.2f} s  {int(kb) / 1024:8.1f} MB"


def main():
    service = FakeService()
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    cases = [(f"env ls, {n:,} variables", "env", variables(n)) for n in (100_000, 300_000, 600_000)]
    cases.append(("env ls, 16,777,217 empty records", "env", empty_records((1 << 24) + 1)))
    cases.append(("whoami, one object of 64 MiB - 1", "me", one_object((64 << 20) - 1)))
    with tempfile.TemporaryDirectory() as home:
        env = {**os.environ, "BRONTAVEL_API": service.url, "BRONTAVEL_TOKEN": "bench", "HOME": home,
               "XDG_CONFIG_HOME": home, "NO_COLOR": "1"}
        for name, kind, (step, size) in cases:
            path, args = (VARS, ["env", "ls", "shop"]) if kind == "env" else ("/v1/me", ["whoami"])
            service.on("GET", path, step)
            print(f"{name} ({size / 1048576:.1f} MiB)")
            print(f"  curl -s        {measure(['curl', '-s', service.url + path], env)}")
            for program in PROGRAMS:
                print(f"  {program[-30:]:<14} {measure([program, *args], env)}")
    service.stop()


main()
