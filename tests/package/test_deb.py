"""The Debian package (BRONTAVEL_DEB, made by scripts/package), installed by dpkg into a scratch root."""
import os
import subprocess
from pathlib import Path

import pytest

DEB = os.environ.get("BRONTAVEL_DEB", "")
pytestmark = pytest.mark.skipif(not DEB, reason="BRONTAVEL_DEB names no package (scripts/test makes one)")


def field(name):
    return subprocess.run(["dpkg-deb", "-f", DEB, name], capture_output=True, text=True, check=True).stdout.strip()


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    """A root holding nothing but an empty dpkg database, with the package installed into it."""
    root = tmp_path_factory.mktemp("root")
    admin = root / "var" / "lib" / "dpkg"
    for d in ("info", "updates"):
        (admin / d).mkdir(parents=True)
    (admin / "status").touch()
    # Its dependencies are this machine's, which the root has no record of.
    done = subprocess.run(["dpkg", f"--root={root}", "--force-depends", "--force-not-root",
                           "--force-script-chrootless", "-i", DEB], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    return root


def installed(root):
    return {**os.environ, "PATH": f"{root}/usr/bin:/usr/bin:/bin", "MANPATH": f"{root}/usr/share/man"}


def test_depends_on_libcurl_zlib_and_the_trusted_certificates():
    # The C++ runtime is linked in, so libcurl's libraries bind against libc alone, as curl's do.
    names = {d.split()[0] for d in field("Depends").split(", ")}
    assert names == {"libc6", "libcurl4", "zlib1g", "ca-certificates"}, field("Depends")
    assert field("Recommends") == "libsecret-1-0"
    # Every one is there on this machine, so the package installs here as it stands.
    for name in names:
        subprocess.run(["dpkg-query", "-W", name], check=True, capture_output=True)


def test_the_program_runs_with_simdjson_linked_in_and_the_system_zlib(root):
    program = root / "usr" / "bin" / "brontavel"
    needed = subprocess.run(["readelf", "-d", str(program)], capture_output=True, text=True, check=True).stdout
    assert "simdjson" not in needed and "[libz.so.1]" in needed
    done = subprocess.run(["brontavel", "--version"], env=installed(root), capture_output=True, text=True)
    assert (done.returncode, done.stdout) == (0, "brontavel version 0.4.0\n")


@pytest.mark.parametrize("page", ["brontavel", "brontavel-deploy", "brontavel-env-add"])
def test_man_finds_the_pages(root, page):
    done = subprocess.run(["man", "-w", page], env=installed(root), capture_output=True, text=True)
    assert done.stdout == f"{root}/usr/share/man/man1/{page}.1.gz\n", done.stderr


def test_the_root_page_lists_help_and_completion_and_every_page_ends_alike(root):
    pages = sorted((root / "usr" / "share" / "man" / "man1").iterdir())
    assert {"brontavel-help.1.gz", "brontavel-completion.1.gz", "brontavel-completion-zsh.1.gz"} <= \
        {p.name for p in pages}
    for page in pages:
        text = rendered(root, page)
        for heading in ("EXIT STATUS", "ENVIRONMENT", "FILES"):
            assert f"\n{heading}\n" in text, page.name
        assert "BRONTAVEL_TOKEN" in text and "143" in text and ".env.local" in text, page.name
    top = rendered(root, root / "usr" / "share" / "man" / "man1" / "brontavel.1.gz")
    assert "\n       completion\n" in top and "\n       help   " in top


def test_manual_pages_fit_80_columns(root):
    for page in (root / "usr" / "share" / "man" / "man1").iterdir():
        wide = [line for line in rendered(root, page).splitlines() if len(line) > 80]
        assert wide == [], page.name


def test_lintian_reports_no_error():
    done = subprocess.run(["lintian", "--pedantic", "--fail-on", "error", DEB], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    assert not [line for line in done.stdout.splitlines() if line.startswith("E: ")], done.stdout


def rendered(root, page):
    """The page as man shows it on an 80-column terminal, without formatting."""
    done = subprocess.run(["man", "-l", str(page)], env={**installed(root), "MANWIDTH": "80", "MANPAGER": "cat",
                                                          "MAN_KEEP_FORMATTING": ""},
                          capture_output=True, text=True, check=True)
    return done.stdout


def test_bash_completes_from_the_installed_file(root):
    script = root / "usr" / "share" / "bash-completion" / "completions" / "brontavel"
    done = subprocess.run(["bash", "-c", f'source "{script}"; COMP_WORDS=(brontavel dep); COMP_CWORD=1; '
                           '_brontavel_complete; printf "%s\\n" "${COMPREPLY[@]}"'],
                          env=installed(root), capture_output=True, text=True)
    assert done.stdout == "deploy\ndeployments\n", done.stderr


@pytest.mark.parametrize("shell, path", [
    ("bash", "bash-completion/completions/brontavel"),
    ("zsh", "zsh/vendor-completions/_brontavel"),
    ("fish", "fish/vendor_completions.d/brontavel.fish"),
])
def test_completion_files_are_what_the_program_prints(root, shell, path):
    printed = subprocess.run(["brontavel", "completion", shell], env=installed(root), capture_output=True,
                             text=True, check=True).stdout
    assert (root / "usr" / "share" / path).read_text() == printed
