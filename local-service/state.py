"""Everything the local service knows, kept in memory under one lock and saved as JSON files in
the data folder after every change, so it survives a restart."""
import hashlib
import json
import os
import re
import secrets
import threading
import time
from datetime import datetime, timezone
from pathlib import Path


def now_text():
    return datetime.now(timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def parse_time(text):
    try:
        return datetime.fromisoformat(text.replace("Z", "+00:00"))
    except (ValueError, AttributeError):
        return None


def token_hash(token):
    return hashlib.sha256(token.encode()).hexdigest()


def slugify(name):
    slug = re.sub(r"[^a-z0-9-]+", "-", name.lower()).strip("-")
    return re.sub(r"-{2,}", "-", slug)[:63].rstrip("-") or "project"


class State:
    """Users, tokens, device sign-ins, projects, deployments, build events and runtime logs."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.file = folder / "state.json"
        self.lock = threading.RLock()
        self.changed = threading.Condition(self.lock)
        self.data = {"tokens": {}, "logins": {}, "projects": {}, "deployments": {}, "uploads": {}, "events": {},
                     "runtime": {}, "sequence": 0}
        if self.file.exists():
            self.data.update(json.loads(self.file.read_text()))

    def save(self):
        """Writes the state through a temporary file; call with the lock held."""
        tmp = self.file.with_suffix(".tmp")
        tmp.write_text(json.dumps(self.data))
        os.replace(tmp, self.file)
        self.changed.notify_all()

    def next_id(self):
        self.data["sequence"] += 1
        return self.data["sequence"]

    # -- accounts

    def start_login(self, client):
        device, user = secrets.token_urlsafe(24), f"{secrets.randbelow(10**4):04}-{secrets.randbelow(10**4):04}"
        with self.lock:
            self.data["logins"][device] = {"user": user, "client": str(client)[:200], "approved": False,
                                           "expires": time.time() + 600, "polls": 0, "token": None}
            self.save()
        return device, user

    def approve(self, user_code):
        with self.lock:
            for login in self.data["logins"].values():
                if login["user"] == user_code and login["expires"] > time.time():
                    login["approved"] = True
                    self.save()
                    return True
        return False

    def poll(self, device, auto_approve):
        """Returns the new token once approved (only once), else None; KeyError for an unknown code."""
        with self.lock:
            login = self.data["logins"][device]
            login["polls"] += 1
            if auto_approve and login["polls"] > 1:
                login["approved"] = True
            if not login["approved"] or login["token"] == "issued":
                self.save()
                return None
            token = "bt_" + secrets.token_urlsafe(32)
            self.data["tokens"][token_hash(token)] = {"login": "demo", "client": login["client"]}
            login["token"] = "issued"
            self.save()
            return token

    def user_of(self, token):
        with self.lock:
            entry = self.data["tokens"].get(token_hash(token))
            return entry["login"] if entry else None

    def revoke(self, token):
        with self.lock:
            self.data["tokens"].pop(token_hash(token), None)
            self.save()
