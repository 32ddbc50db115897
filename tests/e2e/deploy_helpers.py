"""A fake service that takes uploads, builds and streams logs, for the deploy tests."""
import io
import itertools
import tarfile

from fake_service import answer

AT = "2024-05-01T10:00:0{}Z"


def lines(*texts, start=1):
    return [{"id": start + i, "at": AT.format(i % 10), "line": t} for i, t in enumerate(texts)]


class Upload:
    """Registers the routes of one deploy of `slug`: announce, storage, deploy, build stream."""

    def __init__(self, service, slug="shop", project=None, storage=None, stream=None, deployment=None,
                 detection=None, refresh=None):
        self.service, self.slug = service, slug
        self.archives = []
        counter = itertools.count(1)
        detection = detection if detection is not None else {"frameworkVersion": "Astro 4", "outputType": "static"}

        def announce(req, handler):
            n = next(counter)
            return answer(200, {"id": f"up-{n}", "url": f"{service.url}/storage/up-{n}",
                                "expiresAt": "2030-01-01T00:00:00Z", "detection": detection})

        def put(req, handler):
            self.archives.append(req.body)
            return storage.pop(0) if storage else answer(200)

        service.on("GET", f"/v1/projects/{slug}", json_body=project or {"slug": slug, "productionUrl": f"{slug}.app"})
        service.on("POST", f"/v1/projects/{slug}/uploads", announce)
        for n in range(1, 4):
            service.on("PUT", f"/storage/up-{n}", put)
            service.on("POST", f"/v1/uploads/up-{n}/deploy",
                       answer(200, deployment or {"id": "dep-1", "commitMessage": "Ship it", "target": "production"}))
        events = stream if stream is not None else [
            ("status", {"status": "building"}, 1),
            ("lines", lines("Installing", "Building"), 2),
            ("status", {"status": "ready", "durationMs": 41999}, 3),
            ("end", "{}", 4),
        ]
        if events is not False:  # False: the test scripts the build stream itself
            service.on("GET", "/v1/deployments/dep-1/logs/stream", service.sse(*events))
        if refresh:
            service.on("GET", "/v1/deployments/dep-1", answer(200, refresh))

    def announced(self):
        return [r.json() for r in self.service.sent("POST", f"/v1/projects/{self.slug}/uploads")]

    def tar(self, n=0):
        return tarfile.open(fileobj=io.BytesIO(self.archives[n]), mode="r:gz")
