"""Uploaded archives: checking them, unpacking them safely, and the background "build" that
streams its log and status as events."""
import json
import shutil
import tarfile
import threading
import time
from pathlib import Path

from state import now_text

PREFIX = "source/"


class BadArchive(Exception):
    pass


def check_archive(path: Path):
    """Raises BadArchive unless every member is a regular file under source/ that stays inside it."""
    try:
        with tarfile.open(path, "r:gz") as tar:
            for m in tar:
                name = m.name
                if m.type in (tarfile.XHDTYPE, tarfile.XGLTYPE):
                    continue
                if not m.isreg():
                    raise BadArchive(f"the archive holds {name}, which is not a regular file")
                if not name.startswith(PREFIX) or name.startswith("/") or ".." in Path(name).parts:
                    raise BadArchive(f"the archive holds {name}, outside source/")
    except (tarfile.TarError, OSError, EOFError) as e:
        raise BadArchive(f"the archive can't be read: {e}") from None


def unpack(path: Path, target: Path):
    """Unpacks the checked archive into target, stripping source/; returns the number of files."""
    check_archive(path)
    if target.exists():
        shutil.rmtree(target)
    target.mkdir(parents=True)
    count = 0
    with tarfile.open(path, "r:gz") as tar:
        for m in tar:
            if not m.isreg():
                continue
            dest = (target / m.name[len(PREFIX):]).resolve()
            if target.resolve() not in dest.parents:
                raise BadArchive(f"the archive holds {m.name}, outside source/")
            dest.parent.mkdir(parents=True, exist_ok=True)
            with tar.extractfile(m) as src, open(dest, "wb") as out:
                shutil.copyfileobj(src, out)
            count += 1
    return count


def detect(package_json):
    """(framework, frameworkVersion, outputType) from a package.json text."""
    try:
        pkg = json.loads(package_json) if package_json else {}
    except ValueError:
        pkg = {}
    if not isinstance(pkg, dict):
        pkg = {}
    deps = {**(pkg.get("devDependencies") or {}), **(pkg.get("dependencies") or {})} if isinstance(
        pkg.get("dependencies", {}), dict) else {}
    framework, version = "", ""
    for key, label in (("next", "Next.js"), ("astro", "Astro"), ("@sveltejs/kit", "SvelteKit"), ("vite", "Vite"),
                       ("react", "React")):
        if key in deps:
            framework = label
            version = f"{label} {str(deps[key]).lstrip('^~')}"
            break
    scripts = pkg.get("scripts") if isinstance(pkg.get("scripts"), dict) else {}
    return framework, version, "server" if "start" in scripts else "static"


class Builder:
    """Runs one deployment's build on a thread of its own."""

    def __init__(self, service, deployment_id, archive: Path, site: Path, pause=0.4):
        self.service, self.id, self.archive, self.site, self.pause = service, deployment_id, archive, site, pause

    def start(self):
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        started = time.time()
        s = self.service
        s.set_status(self.id, "building")
        s.log(self.id, f"Build started for {s.deployment(self.id)['projectSlug']}")
        time.sleep(self.pause)
        try:
            count = unpack(self.archive, self.site)
            s.log(self.id, f"Unpacked {count} files")
            time.sleep(self.pause)
            s.log(self.id, "Nothing to compile: serving the files as they are")
            s.set_status(self.id, "deploying")
            time.sleep(self.pause)
            s.log(self.id, "Deployed")
            s.finish(self.id, "ready", duration_ms=int((time.time() - started) * 1000))
        except (BadArchive, OSError) as e:
            s.log(self.id, f"Build failed: {e}")
            s.finish(self.id, "error", error=str(e), duration_ms=int((time.time() - started) * 1000))


def log_line(line_id, text):
    return {"id": line_id, "at": now_text(), "line": text}
