"""The Windows program, run under Wine, prints byte for byte what the Linux program prints.

BRONTAVEL_LINUX_BIN names the Linux program, BRONTAVEL_WINDOWS_BIN the .exe and BRONTAVEL_WINE_RUN
the script that runs an .exe under Wine (scripts/test-windows sets all three)."""
import os
import subprocess

import pytest

LINUX = [os.environ["BRONTAVEL_LINUX_BIN"]]
WINDOWS = [os.environ["BRONTAVEL_WINE_RUN"], os.environ["BRONTAVEL_WINDOWS_BIN"]]

CASES = [
    ["--version"],
    ["help"],
    ["--help"],
    ["help", "deploy"],
    ["env", "--help"],
    ["env", "bogus"],
    ["completion", "powershell"],
    ["completion", "bash"],
    ["deplyo"],
    ["d\u00e9ploy"],
    ["deploy", "--bogus"],
    ["logs", "--since", "5x"],
    ["deploy", "--preview=maybe"],
    ["-v", "deploy"],
]


def run(program, args):
    # The same environment for both; colour is off because the output is a pipe.
    env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "BRONTAVEL_API", "BRONTAVEL_TOKEN")}
    env["LANG"] = "C.UTF-8"
    done = subprocess.run(program + args, capture_output=True, stdin=subprocess.DEVNULL, env=env, timeout=60)
    return {"exit code": done.returncode, "stdout": done.stdout, "stderr": done.stderr}


@pytest.mark.parametrize("args", CASES, ids=" ".join)
def test_same_output(args):
    linux = run(LINUX, args)
    assert linux["stdout"] or linux["stderr"], "the Linux program printed nothing"
    assert run(WINDOWS, args) == linux
