#!/usr/bin/env bash
# The ways a finished file can be copied to standard output on this machine, side by side: what
# velmora-cli's decryption to standard output pays after the container proved authentic, when it
# copies its scratch file out. Each way (read-write, sendfile in 1 MiB calls as velmora-cli makes
# them, sendfile-whole, copy-file-range, reflink) copies a SIZE file that is in the page cache, as a
# just-written scratch file is, into a new file (timed until it is synced, and without the sync) and
# into /dev/null. Rounds rotate the ways; each run is preceded by the same warm-up write as
# bench/floors.sh's. Prints medians
# with min and max; a way the file system or the output does not have shows as "not here".
#
#   bench/copy-out.sh [ROUNDS]      (default 5)
#
# Environment: BENCH_DIR (the scratch folder's parent, default /tmp; the file system under test),
# SIZES (default "1GiB"), VELMORA_BENCH_FLOOR (a built velmora-bench-floor; otherwise built here).
set -euo pipefail

rounds=${1:-5}
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/bench/common.sh"
helpers="$repo/bench/peers"
sizes=${SIZES:-1GiB}
bench_floor_program
bench_scratch copy-out
results="$work/results.txt"
: >"$results"
ways=(read-write sendfile sendfile-whole copy-file-range reflink)
targets=(file-synced file null)
for size in $sizes; do
  bench_make_input "$work/plain-$size" "$size"
done

for ((r = 0; r < rounds; r++)); do
  for size in $sizes; do
    bytes=$(bench_bytes "$size")
    for ((i = 0; i < ${#ways[@]}; i++)); do
      way=${ways[$(((i + r) % ${#ways[@]}))]}
      for target in "${targets[@]}"; do
        out="$work/out"
        sync_flag=()
        case "$target" in null) out=/dev/null ;; file-synced) sync_flag=(--sync) ;; esac
        rm -f "$work/out"
        sync
        "$VELMORA_BENCH_FLOOR" warm "$bytes" "$work"
        status=0
        python3 "$helpers/measure.py" --results "$results" --label "$size/$target/$way" --stdout "$out" \
          -- "$VELMORA_BENCH_FLOOR" copy-out "$way" "$work/plain-$size" ${sync_flag[@]+"${sync_flag[@]}"} \
          2>/dev/null || status=$?
        [ "$status" = 0 ] || echo "$size/$target/$way not-here 0" >>"$results"
        rm -f "$work/out"
      done
    done
  done
  echo "round $((r + 1)) of $rounds done" >&2
done

echo "$(bench_machine); load average $(cut -d' ' -f1-3 /proc/loadavg) after; medians of $rounds rounds, in seconds (min-max)."
echo
python3 - "$results" "${ways[@]}" <<'EOF'
import statistics
import sys
from collections import defaultdict

path, ways = sys.argv[1], sys.argv[2:]
times = defaultdict(list)
for line in open(path):
    label, seconds, _ = line.split()
    times[label].append(None if seconds == "not-here" else float(seconds))
sizes = sorted({label.split("/")[0] for label in times})
names = {"file-synced": "into a file, synced", "file": "into a file", "null": "into /dev/null"}
print("| size | standard output | " + " | ".join(ways) + " |")
print("|---|---|" + "---:|" * len(ways))
for size in sizes:
    for target in names:
        cells = []
        for way in ways:
            values = times.get(f"{size}/{target}/{way}", [])
            if not values or any(v is None for v in values):
                cells.append("not here")
                continue
            cells.append(f"{statistics.median(values):.3f} ({min(values):.3f}-{max(values):.3f})")
        print(f"| {size} | {names[target]} | " + " | ".join(cells) + " |")
EOF
