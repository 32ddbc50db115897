"""Serves GET /v1/me over HTTPS on loopback for whole-process benchmarks. Prints its address and the
path of the CA that signed its certificate on the first line, then runs until stdin closes."""
import json
import sys
import tempfile
from http.server import BaseHTTPRequestHandler

from tls_service import Service


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def do_GET(self):
        found = self.path == "/v1/me" and self.headers.get("Authorization") == "Bearer bench-token"
        body = json.dumps({"login": "bench"} if found else {"detail": "no"}).encode()
        self.send_response(200 if found else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


with tempfile.TemporaryDirectory() as work:
    service = Service(Handler, work)
    print(service.url, service.ca, flush=True)
    sys.stdin.read()
    service.stop()
