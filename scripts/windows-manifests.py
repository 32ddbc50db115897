#!/usr/bin/env python3
"""Writes the winget manifest set and the Scoop manifest for a Windows release zip (called by
scripts/package-windows): winget/manifests/b/Brontavel/brontavel/VERSION/*.yaml, laid out as winget's
package repository keeps them, and scoop/brontavel.json."""
import argparse
import json
from pathlib import Path

PUBLISHER, PACKAGE = "Brontavel", "brontavel"
IDENTIFIER = f"{PUBLISHER}.{PACKAGE}"
DESCRIPTION = "Command-line client of the Brontavel hosting service"
HOMEPAGE = "https://brontavel.app"
LICENSE = "Proprietary"
WINGET_SCHEMA = "1.6.0"


def yaml_lines(kind, version, fields):
    """One winget manifest: plain scalars only, so no quoting is needed."""
    head = [f"PackageIdentifier: {IDENTIFIER}", f"PackageVersion: {version}"]
    tail = [f"ManifestType: {kind}", f"ManifestVersion: {WINGET_SCHEMA}", ""]
    return "\n".join(head + fields + tail)


def winget(out: Path, version, url, sha256):
    folder = out / "winget" / "manifests" / PUBLISHER[0].lower() / PUBLISHER / PACKAGE / version
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"{IDENTIFIER}.yaml").write_text(yaml_lines("version", version, ["DefaultLocale: en-US"]))
    (folder / f"{IDENTIFIER}.installer.yaml").write_text(yaml_lines("installer", version, [
        "InstallerType: zip",
        "NestedInstallerType: portable",
        "NestedInstallerFiles:",
        "- RelativeFilePath: brontavel.exe",
        "  PortableCommandAlias: brontavel",
        "Commands:",
        "- brontavel",
        "Installers:",
        "- Architecture: x64",
        f"  InstallerUrl: {url}",
        f"  InstallerSha256: {sha256.upper()}",
    ]))
    (folder / f"{IDENTIFIER}.locale.en-US.yaml").write_text(yaml_lines("defaultLocale", version, [
        "PackageLocale: en-US",
        f"Publisher: {PUBLISHER}",
        f"PublisherUrl: {HOMEPAGE}",
        f"PackageName: {PACKAGE}",
        f"PackageUrl: {HOMEPAGE}",
        f"License: {LICENSE}",
        f"ShortDescription: {DESCRIPTION}",
        f"Moniker: {PACKAGE}",
    ]))


def scoop(out: Path, version, url, sha256):
    folder = out / "scoop"
    folder.mkdir(parents=True, exist_ok=True)
    manifest = {"version": version, "description": DESCRIPTION, "homepage": HOMEPAGE, "license": LICENSE,
                "url": url, "hash": sha256.lower(), "bin": "brontavel.exe"}
    (folder / "brontavel.json").write_text(json.dumps(manifest, indent=4) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for flag in ("--version", "--url", "--sha256", "--out"):
        parser.add_argument(flag, required=True)
    args = parser.parse_args()
    winget(Path(args.out), args.version, args.url, args.sha256)
    scoop(Path(args.out), args.version, args.url, args.sha256)


if __name__ == "__main__":
    main()
