#!/usr/bin/env bash
# Many files at once, on one machine and in one run: 1000 files of 1 KiB and 100 files of 10 MiB
# encrypted by velmora-cli -r --to with its default workers and with -j 1, beside the same work done by
# one velmora-cli per file, by ccrypt -r, and by gpg and age in a shell loop. Rounds alternate between
# the tools; every tool's time runs until its outputs are on the disk (velmora-cli syncs its own).
# Prints one Markdown block: the key derivation's floor, each median with its ratio to velmora-cli's
# default, the peak memory, and for 1000 files of 1 KiB the target: at most 1.5 x one key derivation
# x 1000 / the cores this process may use, and faster than every peer.
#
#   bench/many-files.sh [ROUNDS]     (default 3)
#
# Environment: BENCH_DIR (where the scratch folder is made, default /tmp; never inside the repository),
# VELMORA_CLI and VELMORA_EVP_BASELINE (built programs; otherwise built here in build-bench/), SETS
# (default "1000x1KiB 100x10MiB"), TOOLS (default all; velmora-cli must be among them), AGE_SAMPLE
# (default 100): age's scrypt costs it about a second a file, so it works on this many files of a set
# and its time is scaled to the whole set, which its row says.
set -euo pipefail

rounds=${1:-3}
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/bench/common.sh"
helpers="$repo/bench/peers"
sets=${SETS:-"1000x1KiB 100x10MiB"}
age_sample=${AGE_SAMPLE:-100}
read -r -a tools <<<"${TOOLS:-velmora-cli velmora-cli-j1 velmora-cli-each ccrypt gpg age}"

"$repo/scripts/install-deps.sh" peers
bench_programs

bench_peer_scratch many
: >"$work/empty"

count_of() { echo "${1%%x*}"; }
bytes_of() { case "${1#*x}" in 1KiB) echo 1024 ;; 10MiB) echo $((10 << 20)) ;; esac; }
for set in $sets 5x1KiB; do
  mkdir -p "$work/$set"
  for ((i = 1; i <= $(count_of "$set"); i++)); do
    head -c "$(bytes_of "$set")" /dev/urandom >"$work/$set/file$i" </dev/null
  done
done

# One run of one tool on one set, measured unless LABEL is empty. Outputs go to a new folder.
run() {
  local tool=$1 set=$2 label=$3 in="$work/$2" out="$work/out"
  rm -rf "$out" "$work/copy"
  mkdir "$out"
  local m=(python3 "$helpers/measure.py" --results "$results" --label "$label" --sync "$out")
  [ -n "$label" ] || m=(python3 "$helpers/measure.py" --results /dev/null --label warm-up --sync "$out")
  case "$tool" in
    velmora-cli) "${m[@]}" -- "$VELMORA_CLI" encrypt -q -r --to "$out" "$in/." --password-file "$pw" ;;
    velmora-cli-j1)
      "${m[@]}" -- "$VELMORA_CLI" encrypt -q -j 1 -r --to "$out" "$in/." --password-file "$pw" ;;
    velmora-cli-each) "${m[@]}" -- /bin/sh -c \
      'for f in "$1"/*; do "$2" encrypt -q "$f" "$3/${f##*/}.velmora" --password-file "$4" || exit 1; done' \
      sh "$in" "$VELMORA_CLI" "$out" "$pw" ;;
    ccrypt)
      # ccrypt works in place only: on a copy made before the clock starts.
      rmdir "$out" && cp -r "$in" "$out"
      "${m[@]}" -- ccrypt --encrypt --recursive --force --quiet --keyfile "$pw" "$out" ;;
    gpg) "${m[@]}" -- /bin/sh -c \
      'for f in "$1"/*; do gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file "$2" \
         --symmetric --cipher-algo AES256 --compress-algo none -o "$3/${f##*/}.gpg" "$f" || exit 1; done' \
      sh "$in" "$pw" "$out" ;;
    age) "${m[@]}" --passphrase-file "$pw" -- /bin/sh -c \
      'n=0; for f in "$1"/*; do n=$((n + 1)); [ "$n" -le "$3" ] || break
         age --passphrase -o "$2/${f##*/}.age" "$f" || exit 1; done' \
      sh "$in" "$out" "$age_sample" ;;
  esac
}

# The floor: one key derivation, as the bare EVP loop of the format pays it on an empty file.
kdf() { python3 "$helpers/measure.py" --results "$results" --label "kdf" -- \
  "$VELMORA_EVP_BASELINE" encrypt "$work/empty" "$work/kdf-out" "$pw"; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for tool in "${tools[@]}"; do run "$tool" 5x1KiB ""; done # warm-up: caches, gpg-agent
for ((round = 1; round <= rounds; round++)); do
  kdf
  for set in $sets; do
    for tool in "${tools[@]}"; do run "$tool" "$set" "$set/$tool"; done
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

version=$("$VELMORA_CLI" --version | cut -d' ' -f2)
echo "One run of \`bench/many-files.sh $rounds\` on $(date -u +%Y-%m-%d): $(bench_machine); load average" \
  "$load_before before the run and $load_after after; velmora-cli $version, $(nproc) usable cores;" \
  "medians of $rounds rounds, in seconds. Every time runs until the outputs are on the disk."
echo
python3 - "$results" "$(nproc)" "$age_sample" $sets <<'EOF'
import statistics
import sys

path, cores, age_sample, sets = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
times, peaks = {}, {}
with open(path) as stream:
    for line in stream:
        label, seconds, peak = line.split()
        times.setdefault(label, []).append(float(seconds))
        peaks[label] = max(peaks.get(label, 0), int(peak))
kdf = statistics.median(times["kdf"])
print(f"Key derivation (velmora-evp-baseline, empty input): {kdf:.3f} s.")
print()
print("| files | tool | median s | files/s | time / velmora-cli | peak RSS MiB | runs | target |")
print("|---|---|---:|---:|---:|---:|---:|---|")
names = {
    "velmora-cli": "velmora-cli -r --to (default -j)",
    "velmora-cli-j1": "velmora-cli -r --to -j 1",
    "velmora-cli-each": "one velmora-cli per file",
    "ccrypt": "ccrypt -r",
    "gpg": "gpg --symmetric in a loop",
    "age": f"age --passphrase in a loop ({age_sample} files, scaled)",
}
for set in sets:
    count = int(set.split("x")[0])
    ours = statistics.median(times[f"{set}/velmora-cli"])
    rows = []
    for tool, name in names.items():
        label = f"{set}/{tool}"
        if label not in times:
            continue
        scale = count / min(age_sample, count) if tool == "age" else 1
        rows.append((statistics.median(times[label]) * scale, tool, name, label))
    peers = [median for median, tool, _, _ in rows if not tool.startswith("velmora-cli")]
    for median, tool, name, label in sorted(rows):
        target = ""
        if tool == "velmora-cli" and set == "1000x1KiB":
            bound = 1.5 * kdf * count / cores
            met = median <= bound and all(ours < peer for peer in peers)
            target = (f"≤ {bound:.2f} s (1.5 × key derivation × {count} / {cores}) and faster than every "
                      f"peer: {'met' if met else 'missed'}")
        print(f"| {set} | {name} | {median:.3f} | {count / median:.0f} | {median / ours:.2f} | "
              f"{peaks[label] / 1024:.1f} | {len(times[label])} | {target} |")
EOF
