"""A pytest plugin for the Windows lane: when a test fails, keeps what shows why while it is still
there, since a program that died under Wine (a signal, or exit 1 with nothing said) is rarely caught
again. For each failed test, a folder under BRONTAVEL_EVIDENCE holds the failure with the program's
output (where Wine prints its crash trace), the core dumps found in the test's folders (the lane lets
processes dump core into the folder they run in), and the state of Wine's processes and servers."""
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

EVIDENCE = Path(os.environ["BRONTAVEL_EVIDENCE"])


def wine_processes():
    ps = subprocess.run(["ps", "-eo", "pid,ppid,stat,etime,wchan:20,args"], capture_output=True, text=True)
    head, *rows = ps.stdout.splitlines()
    # Wine's own processes, and the Windows programs it runs (named by their .exe).
    return "\n".join([head, *(r for r in rows if "wine" in r or ".exe" in r.lower())]) + "\n"


def server_states():
    """Each wineserver's process state and what it waits on, from /proc."""
    out = []
    for status in Path("/proc").glob("[0-9]*/status"):
        try:
            text = status.read_text()
            if re.search(r"^Name:\s+wineserver", text, re.M):
                wchan = (status.parent / "wchan").read_text()
                out.append(f"== {status.parent.name} (waiting in {wchan or '-'})\n{text}")
        except OSError:
            pass  # it ended meanwhile
    return "\n".join(out) or "no wineserver running\n"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if not report.failed:
        return
    folder = EVIDENCE / re.sub(r"[^\w.-]+", "_", item.nodeid + ("" if report.when == "call" else "-" + report.when))
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "failure.txt").write_text(report.longreprtext + "".join(
        f"\n\n== {name}\n{text}" for name, text in report.sections))
    (folder / "wine-processes.txt").write_text(wine_processes())
    (folder / "wineservers.txt").write_text(server_states())
    tmp = item.funcargs.get("tmp_path") if hasattr(item, "funcargs") else None
    cores = [c for c in Path(tmp).rglob("core*") if c.is_file()] if tmp else []
    for core in cores:
        shutil.move(core, folder / f"{core.parent.name}-{core.name}")
    report.sections.append(("evidence", f"kept in {folder}\n"))
