"""Serves the fake service with a few fixed answers for whole-process benchmarks.
Prints its address on the first line, then runs until stdin closes."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from fake_service import FakeService  # noqa: E402

service = FakeService()
service.on("GET", "/v1/me", json_body={"login": "bench"})
print(service.url, flush=True)
sys.stdin.read()
service.stop()
