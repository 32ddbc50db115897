#!/usr/bin/env bash
# Packing against `git ls-files | tar | gzip -9`, and the archive PUT against `curl -T`, side by side.
# Usage: bench/pack_and_put.sh   (builds with -DBRONTAVEL_BENCH=ON; trees are generated under $TMPDIR)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DBRONTAVEL_BENCH=ON >/dev/null && cmake --build build -j"$(nproc)" >/dev/null
work=${BENCH_DIR:-${TMPDIR:-/tmp}/brontavel-bench}
mkdir -p "$work"
for kind in small big; do
  [ -d "$work/$kind/.git" ] || /usr/bin/python3 bench/gen_tree.py "$kind" "$work/$kind"
done
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
pipeline='git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | gzip -9'

echo "| tree | input MB | brontavel s | MB/s | archive bytes | peak MB | pipeline s | MB/s | archive bytes | ratio (time) | size diff |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for kind in small big; do
  dir="$work/$kind"
  input=$(cd "$dir" && git ls-files -z | du -cb --files0-from=- | tail -n 1 | cut -f1)
  t0=$(date +%s.%N); ours=$(build/bench_pack "$dir" | cut -d' ' -f1); t1=$(date +%s.%N)
  (cd "$dir" && eval "$pipeline" > "$work/ref.tgz"); t2=$(date +%s.%N)
  theirs=$(stat -c %s "$work/ref.tgz")
  mem=$(peak build/bench_pack "$dir")
  awk -v k="$kind" -v bytes="$input" -v a="$t0" -v b="$t1" -v c="$t2" -v o="$ours" -v r="$theirs" -v m="$mem" 'BEGIN {
    mb = bytes / 1048576; ot = b - a; rt = c - b;
    printf "| %s | %.0f | %.2f | %.1f | %d | %.1f | %.2f | %.1f | %d | %.2fx | %+.2f%% |\n",
      k, mb, ot, mb / ot, o, m / 1024, rt, mb / rt, r, rt / ot, (o - r) * 100 / r }'
done

head -c $((100 * 1048576)) /dev/urandom > "$work/archive.bin"
coproc STORAGE { /usr/bin/python3 bench/storage.py; }
read -r url <&"${STORAGE[0]}"
trap 'kill $STORAGE_PID 2>/dev/null; rm -f "$work/archive.bin" "$work/ref.tgz"' EXIT
echo
hyperfine -N --warmup 1 --runs 5 "build/bench_put $url/put $work/archive.bin" "curl -s -T $work/archive.bin $url/put"
echo "peak memory (MB): bench_put $(($(peak build/bench_put "$url/put" "$work/archive.bin") / 1024)), curl -T $(($(peak curl -s -T "$work/archive.bin" "$url/put") / 1024))"
