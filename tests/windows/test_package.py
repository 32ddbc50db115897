"""scripts/package-windows: the release zip holds a working brontavel.exe, its PowerShell completion
script and a README; the MSI made from it installs and uninstalls under Wine; the winget and Scoop
manifests name the zip and its SHA-256 (scripts/test-windows sets BRONTAVEL_LINUX_BIN,
BRONTAVEL_WINDOWS_BIN, BRONTAVEL_WINEPREFIX and BRONTAVEL_WINE_RUN)."""
import hashlib
import json
import os
import subprocess
import zipfile
from pathlib import Path

import pytest
import yaml

ROOT = Path(__file__).resolve().parents[2]
WINE_RUN = os.environ["BRONTAVEL_WINE_RUN"]
VERSION = "0.4.0"
ZIP_NAME = f"brontavel-{VERSION}-windows-x86_64.zip"
ADDRESS = f"https://downloads.example.com/cli/{VERSION}"


def windows_program(exe, *args):
    return subprocess.run([WINE_RUN, str(exe), *args], capture_output=True, stdin=subprocess.DEVNULL,
                          timeout=60).stdout.decode()


def wine(*args):
    return subprocess.run([WINE_RUN, *args], capture_output=True, stdin=subprocess.DEVNULL, timeout=120)


@pytest.fixture(scope="module")
def release(tmp_path_factory):
    dist = tmp_path_factory.mktemp("dist")
    made = subprocess.run([ROOT / "scripts" / "package-windows", dist], capture_output=True, text=True,
                          timeout=900, check=True, env={**os.environ, "BRONTAVEL_DOWNLOAD_URL": ADDRESS})
    assert made.stdout == f"{dist / ZIP_NAME}\n"
    return dist


def test_release_zip(release, tmp_path):
    with zipfile.ZipFile(release / ZIP_NAME) as z:
        assert z.namelist() == ["brontavel.exe", "brontavel-completion.ps1", "README.txt"]
        z.extractall(tmp_path / "unpacked")
    unpacked = tmp_path / "unpacked"
    assert windows_program(unpacked / "brontavel.exe", "--version") == f"brontavel version {VERSION}\n"
    script = (unpacked / "brontavel-completion.ps1").read_text()
    assert script == windows_program(os.environ["BRONTAVEL_WINDOWS_BIN"], "completion", "powershell")
    readme = (unpacked / "README.txt").read_bytes().decode()
    lines = readme.split("\r\n")
    assert lines[0] == f"brontavel {VERSION} for Windows (64-bit)" and lines[-1] == ""
    assert "\n" not in "".join(lines), "every line ends in CRLF"
    for text in ("brontavel-completion.ps1", "%AppData%\\brontavel-cli\\auth.json",
                 "brontavel login --with-token < token.txt", "Get-Content token.txt | brontavel login --with-token",
                 "brontavel completion powershell | Out-String | Invoke-Expression", "Unblock-File",
                 "[Console]::OutputEncoding = [Text.Encoding]::UTF8", f"brontavel-{VERSION}-x64.msi",
                 f"scoop install {ADDRESS}/brontavel.json"):
        assert text in readme, text
    assert not list(Path(os.environ.get("TMPDIR", "/tmp")).glob("package-windows.*"))


def test_manifests_name_the_zip_and_its_hash(release):
    sha256 = hashlib.sha256((release / ZIP_NAME).read_bytes()).hexdigest()
    url = f"{ADDRESS}/{ZIP_NAME}"
    folder = release / "winget" / "manifests" / "b" / "Brontavel" / "brontavel" / VERSION
    assert sorted(p.name for p in folder.iterdir()) == [
        "Brontavel.brontavel.installer.yaml", "Brontavel.brontavel.locale.en-US.yaml", "Brontavel.brontavel.yaml"]
    manifests = {p.name.split(".")[2]: yaml.safe_load(p.read_text()) for p in folder.iterdir()}
    for kind, manifest in (("yaml", "version"), ("installer", "installer"), ("locale", "defaultLocale")):
        m = manifests[kind]
        assert (m["PackageIdentifier"], m["PackageVersion"], m["ManifestType"], m["ManifestVersion"]) == (
            "Brontavel.brontavel", VERSION, manifest, "1.6.0")
    assert manifests["yaml"]["DefaultLocale"] == "en-US"
    installer = manifests["installer"]
    assert (installer["InstallerType"], installer["NestedInstallerType"]) == ("zip", "portable")
    assert installer["NestedInstallerFiles"] == [{"RelativeFilePath": "brontavel.exe",
                                                  "PortableCommandAlias": "brontavel"}]
    assert installer["Installers"] == [{"Architecture": "x64", "InstallerUrl": url,
                                        "InstallerSha256": sha256.upper()}]
    locale = manifests["locale"]
    for field in ("Publisher", "PackageName", "License", "ShortDescription"):
        assert locale[field], field
    assert locale["PackageLocale"] == "en-US"

    scoop = json.loads((release / "scoop" / "brontavel.json").read_text())
    assert (scoop["version"], scoop["url"], scoop["hash"], scoop["bin"]) == (VERSION, url, sha256, "brontavel.exe")
    assert scoop["description"] and scoop["homepage"] and scoop["license"]


def user_folder(prefix: Path):
    users = [u for u in (prefix / "drive_c" / "users").iterdir() if u.name != "Public" and u.is_dir()]
    return users[0]


def test_msi_installs_for_the_user_and_uninstalls_leaving_nothing(release):
    msi = release / f"brontavel-{VERSION}-x64.msi"
    folder = user_folder(Path(os.environ["BRONTAVEL_WINEPREFIX"])) / "AppData" / "Local" / "Programs" / "brontavel"
    assert not folder.exists()
    installed = wine("msiexec", "/i", "Z:" + str(msi).replace("/", "\\"), "/qn")
    try:
        assert installed.returncode == 0, installed.stderr
        assert sorted(p.name for p in folder.iterdir()) == ["README.txt", "brontavel-completion.ps1", "brontavel.exe"]
        # A new program (cmd) finds it on the user's PATH.
        ran = wine("cmd", "/c", "brontavel", "--version")
        assert ran.stdout.decode() == f"brontavel version {VERSION}\n", ran.stderr
    finally:
        removed = wine("msiexec", "/x", "Z:" + str(msi).replace("/", "\\"), "/qn")
    assert removed.returncode == 0, removed.stderr
    assert not folder.exists() and not folder.parent.exists()
    assert wine("cmd", "/c", "brontavel", "--version").stdout.decode() != f"brontavel version {VERSION}\n"
    path = wine("reg", "query", "HKCU\\Environment", "/v", "PATH").stdout.decode()
    assert "brontavel" not in path.lower()
    assert wine("reg", "query", "HKCU\\Software\\Brontavel").returncode != 0


def test_release_exe_is_stripped_and_carries_its_manifest_and_version():
    exe = Path(os.environ["BRONTAVEL_WINDOWS_BIN"])
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True,
                             check=True).stdout
    resources = headers.partition("The .rsrc Resource Directory section:")[2]
    # A version block (type 16) and a manifest (type 24, id 1, which the loader reads).
    assert "Entry: ID: 0x000010" in resources
    assert "Entry: ID: 0x000018" in resources and "Entry: ID: 0x000001" in resources
    data = exe.read_bytes()
    assert b'<requestedExecutionLevel level="asInvoker"' in data
    assert b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in data  # Windows 10 and 11
    assert b"<longPathAware" in data and b">true</longPathAware>" in data
    for text in ("Brontavel command-line client", "ProductVersion", VERSION):
        assert text.encode("utf-16-le") in data, text
    sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", exe], capture_output=True, text=True,
                              check=True).stdout
    assert ".debug_info" not in sections
    unstripped = exe.with_name("brontavel-unstripped.exe")
    assert ".debug_info" in subprocess.run(["x86_64-w64-mingw32-objdump", "-h", unstripped], capture_output=True,
                                           text=True, check=True).stdout
