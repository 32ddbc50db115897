#!/usr/bin/env bash
# Whole-process start-up, side by side with curl: `--version`, and one signed-in GET.
# Usage: bench/startup.sh [path to brontavel]   (build first: cmake --build build)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/brontavel}")
work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work"' EXIT

coproc SERVICE { /usr/bin/python3 bench/serve.py; }
exec 3>&"${SERVICE[1]}"
read -r api <&"${SERVICE[0]}"
export XDG_CONFIG_HOME="$work" BRONTAVEL_API="$api" BRONTAVEL_TOKEN=bench-token NO_COLOR=1

hyperfine -N --warmup 20 --export-markdown "$work/version.md" "$bin --version" "curl --version"
hyperfine -N --warmup 20 --export-markdown "$work/whoami.md" "$bin whoami" \
  "curl -s -H 'Authorization: Bearer bench-token' -H 'Accept: application/json' $api/v1/me"
cat "$work/version.md" "$work/whoami.md"

peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
echo
echo "peak memory (KB): brontavel --version $(peak "$bin" --version), curl --version $(peak curl --version)"
echo "peak memory (KB): brontavel whoami $(peak "$bin" whoami), curl GET $(peak curl -s -H 'Authorization: Bearer bench-token' "$api/v1/me")"
