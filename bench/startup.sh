#!/usr/bin/env bash
# Whole-process start-up, side by side with curl: `--version`, and one signed-in GET over HTTPS
# (both programs trust the service's test CA, as users trust the real one).
# Usage: bench/startup.sh [path to brontavel] [rounds]   (build first: cmake --build build)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/brontavel}")
rounds=${2:-15}
work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work"' EXIT

coproc SERVICE { /usr/bin/python3 bench/serve.py; }
exec 3>&"${SERVICE[1]}"
read -r api ca <&"${SERVICE[0]}"
export XDG_CONFIG_HOME="$work" BRONTAVEL_API="$api" BRONTAVEL_TOKEN=bench-token NO_COLOR=1 SSL_CERT_FILE="$ca"
curl_get="curl -s --cacert $ca -H 'Authorization: Bearer bench-token' -H 'Accept: application/json' $api/v1/me"

hyperfine -N --warmup 20 --export-markdown "$work/version.md" "$bin --version" "curl --version"
hyperfine -N --warmup 20 --export-markdown "$work/whoami.md" "$bin whoami" "$curl_get"
cat "$work/version.md" "$work/whoami.md"

# hyperfine runs all of one command before the other, so on a shared machine a busy stretch can
# land on one side only. Here each round runs both, a few times each, back to back; the figure is
# the median over the rounds of ours / curl's median wall time (and of the mean user + system time).
pairwise() {
  local name=$1 ours=$2 theirs=$3
  for ((i = 0; i < rounds; i++)); do
    hyperfine -N --warmup 2 --runs 5 --export-json "$work/round-$i.json" "$ours" "$theirs" >/dev/null 2>&1
  done
  /usr/bin/python3 - "$name" "$work"/round-*.json <<'PY'
import json, statistics, sys
wall, cpu = [], []
for path in sys.argv[2:]:
    ours, theirs = json.load(open(path))["results"]
    wall.append(ours["median"] / theirs["median"])
    cpu.append((ours["user"] + ours["system"]) / (theirs["user"] + theirs["system"]))
print(f"{sys.argv[1]} / curl, median of {len(wall)} rounds: wall {statistics.median(wall):.2f}x "
      f"(rounds {min(wall):.2f}-{max(wall):.2f}), cpu {statistics.median(cpu):.2f}x")
PY
  rm -f "$work"/round-*.json
}
echo
pairwise "--version" "$bin --version" "curl --version"
pairwise "whoami" "$bin whoami" "$curl_get"

peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
echo
echo "peak memory (KB): brontavel --version $(peak "$bin" --version), curl --version $(peak curl --version)"
echo "peak memory (KB): brontavel whoami $(peak "$bin" whoami), curl GET $(peak curl -s --cacert "$ca" -H 'Authorization: Bearer bench-token' "$api/v1/me")"
