"""The local service's operations on its state: accounts, projects, uploads and deployments,
build events and the runtime of server apps. The HTTP side is in server.py."""
import json
import secrets
import time
from datetime import datetime, timedelta, timezone
from pathlib import Path

from builds import Builder, detect, log_line
from state import State, now_text, slugify


class Problem(Exception):
    def __init__(self, status, detail):
        super().__init__(detail)
        self.status, self.detail = status, detail


class Service:
    """The API's operations on the state."""

    def __init__(self, folder: Path, auto_approve: bool):
        self.folder = folder
        self.state = State(folder)
        self.auto_approve = auto_approve
        self.host = "localhost"

    @property
    def data(self):
        return self.state.data

    # -- records as the API shows them

    def project_view(self, p):
        latest = self.latest(p["slug"])
        return {"slug": p["slug"], "repo": "", "framework": p["framework"], "outputType": p["outputType"],
                "productionBranch": "", "productionUrl": f"{self.host}/sites/{p['slug']}", "rootDirectory": "",
                "live": latest is not None and latest["status"] == "ready", "latestDeployment": latest}

    def deployment(self, dep_id):
        d = self.data["deployments"].get(dep_id)
        if d is None:
            raise Problem(404, f"no deployment {dep_id}")
        return dict(d, url=f"{self.host}/previews/{dep_id}")

    def latest(self, slug):
        deps = [d for d in self.data["deployments"].values() if d["projectSlug"] == slug]
        return self.deployment(max(deps, key=lambda d: d["seq"])["id"]) if deps else None

    def project(self, slug):
        p = self.data["projects"].get(slug)
        if p is None:
            raise Problem(404, f"project {slug} not found")
        return p

    # -- projects and deployments

    def create_project(self, body):
        name = body.get("name")
        if not isinstance(name, str) or not name.strip():
            raise Problem(422, "give the project a name")
        framework, _, output = detect(body.get("packageJson") or "")
        with self.state.lock:
            base = slugify(name)
            slug, n = base, 2
            while slug in self.data["projects"]:
                slug, n = f"{base}-{n}", n + 1
            self.data["projects"][slug] = {"slug": slug, "framework": framework, "outputType": output, "env": []}
            self.data["runtime"][slug] = {"paused": False, "resumedAt": 0, "records": []}
            self.state.save()
            return self.project_view(self.data["projects"][slug])

    def announce(self, slug, body):
        self.project(slug)
        framework, version, output = detect(body.get("packageJson") or "")
        upload_id = "up_" + secrets.token_urlsafe(12)
        with self.state.lock:
            self.data["uploads"][upload_id] = {"project": slug, "target": body.get("target") or "production",
                                               "branch": body.get("branch") or "", "commit": body.get("commit") or "",
                                               "message": body.get("message") or "", "stored": False,
                                               "outputType": output, "framework": framework}
            self.state.save()
        expires = (datetime.now(timezone.utc) + timedelta(hours=1)).isoformat().replace("+00:00", "Z")
        return {"id": upload_id, "url": f"https://{self.host}/storage/{upload_id}", "expiresAt": expires,
                "detection": {"framework": framework, "frameworkVersion": version, "outputType": output}}

    def archive_path(self, upload_id):
        return self.folder / "uploads" / f"{upload_id}.tar.gz"

    def deploy_upload(self, upload_id):
        upload = self.data["uploads"].get(upload_id)
        if upload is None:
            raise Problem(404, f"no upload {upload_id}")
        if not upload["stored"]:
            raise Problem(409, "nothing was uploaded for this upload yet")
        with self.state.lock:
            seq = self.state.next_id()
            dep_id = f"dpl_{seq:04d}{secrets.token_hex(3)}"
            project = self.data["projects"][upload["project"]]
            project["framework"], project["outputType"] = upload["framework"], upload["outputType"]
            self.data["deployments"][dep_id] = {
                "id": dep_id, "shortId": dep_id[4:11], "target": upload["target"], "status": "queued",
                "branch": upload["branch"], "commitSha": upload["commit"], "commitMessage": upload["message"],
                "createdAt": now_text(), "durationMs": None, "errorMessage": None, "projectSlug": upload["project"],
                "seq": seq}
            self.data["events"][dep_id] = []
            self.data.setdefault("logs", {})[dep_id] = []
            self.event(dep_id, "status", {"status": "queued"})
            self.state.save()
        Builder(self, dep_id, self.archive_path(upload_id), self.folder / "sites" / dep_id).start()
        return self.deployment(dep_id)

    # -- build events, called by the builder

    def event(self, dep_id, name, data):
        events = self.data["events"][dep_id]
        events.append({"id": len(events) + 1, "event": name, "data": json.dumps(data)})

    def set_status(self, dep_id, status, **fields):
        with self.state.lock:
            d = self.data["deployments"][dep_id]
            d["status"] = status
            d.update(fields)
            self.event(dep_id, "status", self.deployment(dep_id))
            self.state.save()

    def log(self, dep_id, text):
        with self.state.lock:
            lines = self.data["logs"][dep_id]
            line = log_line(len(lines) + 1, text)
            lines.append(line)
            self.event(dep_id, "lines", [line])
            self.state.save()

    def finish(self, dep_id, status, error=None, duration_ms=None):
        with self.state.lock:
            self.set_status(dep_id, status, errorMessage=error, durationMs=duration_ms)
            d = self.data["deployments"][dep_id]
            if status == "ready" and d["target"] == "production":
                self.runtime_record(d["projectSlug"], "system", f"Deployed {d['shortId']}", dep_id)
            self.event(dep_id, "end", {})
            self.state.save()

    # -- runtime

    def runtime_record(self, slug, kind, text, dep_id="", severity="info"):
        with self.state.lock:
            if self.data["projects"][slug]["outputType"] != "server":
                return
            records = self.data["runtime"][slug]["records"]
            records.append({"id": f"r{self.state.next_id()}", "at": now_text(), "kind": kind, "severity": severity,
                             "text": text, "deployment": (dep_id or "")[4:11]})
            del records[:-5000]
            self.state.save()

    def server_project(self, slug):
        p = self.project(slug)
        if p["outputType"] != "server":
            raise Problem(409, f"{slug} is a static site; there is no app to pause or resume")
        return p

    def runtime_info(self, slug):
        self.server_project(slug)
        r = self.data["runtime"][slug]
        status = "paused" if r["paused"] else ("starting" if time.time() - r["resumedAt"] < 3 else "running")
        return {"runtime": "node", "cpuMillis": 0, "memoryMB": 0, "paused": r["paused"], "status": status,
                "detail": ""}

    def set_paused(self, slug, paused):
        self.server_project(slug)
        with self.state.lock:
            r = self.data["runtime"][slug]
            r["paused"] = paused
            if not paused:
                r["resumedAt"] = time.time()
            self.state.save()
        self.runtime_record(slug, "system", "Paused" if paused else "Resumed")
        return self.runtime_info(slug)

    def site_deployment(self, slug=None, dep_id=None):
        """The deployment whose files a site address serves."""
        if dep_id:
            d = self.data["deployments"].get(dep_id)
            return d if d and d["status"] == "ready" else None
        ready = [d for d in self.data["deployments"].values()
                 if d["projectSlug"] == slug and d["status"] == "ready" and d["target"] == "production"]
        return max(ready, key=lambda d: d["seq"]) if ready else None
