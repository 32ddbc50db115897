"""scripts/package-windows: the release zip holds a working brontavel.exe, its PowerShell completion
script and a README (scripts/test-windows sets BRONTAVEL_LINUX_BIN, BRONTAVEL_WINDOWS_BIN and
BRONTAVEL_WINE_RUN)."""
import os
import subprocess
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
WINE_RUN = os.environ["BRONTAVEL_WINE_RUN"]


def windows_program(exe, *args):
    return subprocess.run([WINE_RUN, str(exe), *args], capture_output=True, stdin=subprocess.DEVNULL,
                          timeout=60).stdout.decode()


def test_release_zip(tmp_path):
    made = subprocess.run([ROOT / "scripts" / "package-windows", tmp_path / "dist"], capture_output=True, text=True,
                          timeout=900, check=True)
    zip_path = Path(made.stdout.strip())
    assert zip_path == tmp_path / "dist" / "brontavel-0.4.0-windows-x86_64.zip"
    with zipfile.ZipFile(zip_path) as z:
        assert z.namelist() == ["brontavel.exe", "brontavel-completion.ps1", "README.txt"]
        z.extractall(tmp_path / "unpacked")
    unpacked = tmp_path / "unpacked"
    assert windows_program(unpacked / "brontavel.exe", "--version") == "brontavel version 0.4.0\n"
    script = (unpacked / "brontavel-completion.ps1").read_text()
    assert script == windows_program(os.environ["BRONTAVEL_WINDOWS_BIN"], "completion", "powershell")
    readme = (unpacked / "README.txt").read_text()
    assert readme.startswith("brontavel 0.4.0 for Windows (64-bit)\n")
    assert "brontavel-completion.ps1" in readme and "%AppData%\\brontavel-cli\\auth.json" in readme
    assert not list(Path(os.environ.get("TMPDIR", "/tmp")).glob("package-windows.*"))
