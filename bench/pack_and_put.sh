#!/usr/bin/env bash
# Packing and the dry run against `git ls-files -z | tar --null -T - -cf - | pigz -9 -p 6`, and the
# archive PUT against `curl -T`, side by side.
# Usage: bench/pack_and_put.sh [rounds]   (builds with -DBRONTAVEL_BENCH=ON; trees are generated under
# $TMPDIR or BENCH_DIR). Each round is one hyperfine run of the three commands, three runs each, so a
# busy stretch of a shared machine slows all three alike; the table gives medians over the rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBRONTAVEL_BENCH=ON >/dev/null && cmake --build build -j"$(nproc)" >/dev/null
work=${BENCH_DIR:-${TMPDIR:-/tmp}/brontavel-bench}
mkdir -p "$work"
trees=(small big many js)
for kind in "${trees[@]}"; do
  [ -d "$work/$kind/.git" ] || /usr/bin/python3 bench/gen_tree.py "$kind" "$work/$kind"
done
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
pipeline='git ls-files -z | tar --null -T - -cf - | pigz -9 -p 6'

echo "| tree | files | input MB | packing s | dry run s | pipeline s | packing speed | dry run speed | archive vs pipeline | packing / dry run peak MB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for kind in "${trees[@]}"; do
  dir="$work/$kind"
  for round in $(seq "$rounds"); do
    hyperfine --runs 3 --export-json "$work/$kind-$round.json" \
      -n pack "build/bench_pack $dir" -n dry "build/brontavel deploy --dry-run --dir $dir" \
      -n pipeline "cd $dir && $pipeline" >/dev/null
  done
  ours=$(build/bench_pack "$dir" | cut -d' ' -f1)
  theirs=$(cd "$dir" && eval "$pipeline" | wc -c)
  files=$(cd "$dir" && git ls-files | wc -l)
  input=$(cd "$dir" && git ls-files -z | du -cb --files0-from=- | tail -n 1 | cut -f1)
  mem="$(($(peak build/bench_pack "$dir") / 1024)) / $(($(peak build/brontavel deploy --dry-run --dir "$dir") / 1024))"
  /usr/bin/python3 - "$work/$kind" "$rounds" "$kind" "$files" "$input" "$ours" "$theirs" "$mem" <<'PY'
import json, statistics, sys
prefix, rounds, kind, files, size, ours, theirs, mem = sys.argv[1:]
runs = [{r["command"]: r["median"] for r in json.load(open(f"{prefix}-{i}.json"))["results"]}
        for i in range(1, int(rounds) + 1)]
median = lambda f: statistics.median(f(r) for r in runs)
print(f"| {kind} | {int(files):,} | {int(size) / 1048576:.0f} | {median(lambda r: r['pack']):.2f} "
      f"| {median(lambda r: r['dry']):.2f} | {median(lambda r: r['pipeline']):.2f} "
      f"| {median(lambda r: r['pipeline'] / r['pack']):.2f}x | {median(lambda r: r['pipeline'] / r['dry']):.2f}x "
      f"| {(int(ours) - int(theirs)) * 100 / int(theirs):+.2f}% | {mem} |")
PY
done

head -c $((100 * 1048576)) /dev/urandom > "$work/archive.bin"
coproc STORAGE { /usr/bin/python3 bench/storage.py; }
read -r url <&"${STORAGE[0]}"
trap 'kill $STORAGE_PID 2>/dev/null; rm -f "$work/archive.bin"' EXIT
echo
hyperfine -N --warmup 1 --runs 5 "build/bench_put $url/put $work/archive.bin" "curl -s -T $work/archive.bin $url/put"
echo "peak memory (MB): bench_put $(($(peak build/bench_put "$url/put" "$work/archive.bin") / 1024)), curl -T $(($(peak curl -s -T "$work/archive.bin" "$url/put") / 1024))"
