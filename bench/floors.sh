#!/usr/bin/env bash
# Every way velmora-cli and the two windows are used, beside the floors of this machine, all in one
# run, printed as one Markdown block for the README.
#
# For each size (1 MiB, 64 MiB and 1 GiB; FOUR_GIB=1 adds a sparse 4 GiB), velmora-cli's encrypt and
# decrypt with INPUT and OUTPUT by name, from a pipe ("cat IN | velmora-cli encrypt - OUT"), to
# standard output into a file (timed until the file is synced, as a file by name is) and into
# /dev/null, and verify; and the file window's Encrypt and Decrypt clicked offscreen (bench_file_window)
# on the same files. The floors, each measured in every round beside the commands it bounds
# (velmora-bench-floor): the key derivation alone (one PBKDF2 in a process that times only it), the
# cipher alone (AES-256-GCM in memory over the size, encrypting and decrypting: each direction's rows
# have their own), writing the bytes durably (fsynced at the end, or with the write-back of each
# block started as it is written: the cheaper by median is the floor), reading the bytes alone from
# a pipe that cat fills, enlarged to 1 MiB as velmora-cli enlarges its own, writing them without the
# sync (a decryption's scratch file), and copying a finished file to standard output by each way the
# system has (read-write, sendfile, copy-file-range; the cheapest is the floor).
# A row's floor: the key derivation plus the larger of the cipher and the write (from a pipe: the
# largest of the cipher, the write and reading the pipe, which run side by side); a decryption to
# standard output adds the copy out, which begins only once the container proved authentic; verify's
# is the key derivation plus the cipher. Then the text window (bench_text_window) on a 20 M-character
# text pasted as a user pastes, in many lines and in one: Encrypt, Decrypt and the peak memory over the
# text's UTF-16 size. With PEERS=1, bench/peers.sh's peers follow at 1 GiB, in the same run.
#
# Every timed command, floors and velmora-cli's alike, starts in the same state: the output of the one
# before removed, dirty pages written back, and a warm-up write of as many bytes as the command
# writes, into an unnamed file that is gone before the command starts (on this kind of virtual
# machine a 1 GiB write a few seconds after the last write takes 1.4 to 2.4 s, right after one 0.4 s;
# taking and giving back fresh memory does not do the same). The commands run in a shuffled order,
# another each round, so that no command always runs first or after the same one. Each figure is the
# median of the rounds with their min and max; a ratio is the median of the rounds' own ratios (both
# measured in the same round), with their min and max. Beside each figure stands its target and
# whether it was met. Five rounds take about 5 minutes on a 15-core machine, FOUR_GIB=1 about 12 more
# (and some 20 GiB of space in the scratch folder) and PEERS=1 about 5 more: PEERS=1 FOUR_GIB=1 took
# 21 minutes in all.
#
#   bench/floors.sh [--readme] [ROUNDS]      (default 5)
#
# --readme writes the block into README.md between its two benchmark-table marks, replacing what was
# there. Environment: BENCH_DIR (where the scratch folder is made, default /tmp; never inside the
# repository; the file system under test), VELMORA_CLI, VELMORA_EVP_BASELINE, VELMORA_BENCH_FLOOR,
# VELMORA_FILE_WINDOW_BENCH and VELMORA_TEXT_WINDOW_BENCH (built programs; otherwise built here in
# build-bench/), SIZES (default "1MiB 64MiB 1GiB"), FOUR_GIB=1 to add the 4 GiB rows, WINDOW=0 and
# TEXT=0 to leave out the file or the text window, TEXT_CHARS (default 20M), COPY_WAYS (the ways of
# copying out that are measured, default "read-write sendfile copy-file-range"), PEERS=1 for the peers,
# PEER_SIZES (their sizes, default 1GiB).
set -euo pipefail

readme=
[ "${1:-}" = --readme ] && { readme=1; shift; }
rounds=${1:-5}
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/bench/common.sh"
helpers="$repo/bench/peers"
sizes=${SIZES:-"1MiB 64MiB 1GiB"}
[ "${FOUR_GIB:-0}" = 1 ] && sizes="$sizes 4GiB"
window=${WINDOW:-1}
text=${TEXT:-1}
text_chars=${TEXT_CHARS:-20M}
read -r -a ways <<<"${COPY_WAYS:-read-write sendfile copy-file-range}"
begin_mark='<!-- benchmark table: made by bench/floors.sh --readme -->'
end_mark='<!-- end of the benchmark table -->'
if [ -n "$readme" ] && ! { grep -qxF "$begin_mark" "$repo/README.md" && grep -qxF "$end_mark" "$repo/README.md"; }; then
  echo "README.md lacks the lines $begin_mark and $end_mark" >&2
  exit 1
fi
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)
# How this run was asked for, for the block's first line.
asked="bench/floors.sh $rounds"
for setting in SIZES FOUR_GIB WINDOW TEXT TEXT_CHARS COPY_WAYS PEERS PEER_SIZES; do
  [ -z "${!setting:-}" ] || asked="$setting=\"${!setting}\" $asked"
done

if [ "$window" = 1 ] || [ "$text" = 1 ]; then bench_programs windows; else bench_programs; fi

bench_scratch floors
pw="$work/password"
printf 'correct horse battery staple\n' >"$pw"
results="$work/results.txt"
: >"$results"
# Temporary files (a decryption's to standard output among them) on the file system under test, and removed.
export TMPDIR="$work"
# Qt wants a private runtime folder; without one each window benchmark says so.
[ -n "${XDG_RUNTIME_DIR:-}" ] || { export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"; }

# The inputs and containers; bench_file_window takes plain-SIZE and sealed-SIZE from this folder as
# they are, so the window and velmora-cli work on the same files.
for size in $sizes; do
  bench_make_input "$work/plain-$size" "$size"
  "$VELMORA_CLI" encrypt "$work/plain-$size" "$work/sealed-$size" --password-file "$pw" --quiet --force
done

measure() { python3 "$helpers/measure.py" --results "$results" --label "$1" -- "${@:2}"; }
# A floor that times itself: its seconds, and no memory to speak of.
timed_inside() { echo "$1 $("${@:2}") 0" >>"$results"; }

# One command of one size (or the key derivation, size "all"), in the state described above.
run() {
  local size=$1 job=$2 in="$work/plain-$1" sealed="$work/sealed-$1" out="$work/out" bytes=0
  [ "$size" = all ] || bytes=$(bench_bytes "$size")
  rm -f "$out"
  sync
  "$VELMORA_BENCH_FLOOR" warm "$bytes" "$work"
  case "$job" in
    kdf) timed_inside "all/kdf" "$VELMORA_BENCH_FLOOR" kdf "$pw" ;;
    aes | aes-decrypt) timed_inside "$size/$job" "$VELMORA_BENCH_FLOOR" "$job" "$bytes" ;;
    write-sync | write-stream-sync) measure "$size/$job" "$VELMORA_BENCH_FLOOR" write "$in" "$out" "--${job#write-}" ;;
    write) measure "$size/write" "$VELMORA_BENCH_FLOOR" write "$in" "$out" ;;
    # Reading the pipe alone, into memory: velmora-cli reads it on a thread of its own, beside the
    # cipher and the write.
    pipe-read) measure "$size/pipe-read" /bin/sh -c 'cat "$1" | "$2" write - /dev/null' sh "$in" "$VELMORA_BENCH_FLOOR" ;;
    copy-out-file/*) python3 "$helpers/measure.py" --results "$results" --label "$size/$job" --stdout "$out" -- \
      "$VELMORA_BENCH_FLOOR" copy-out "${job#*/}" "$in" --sync ;;
    copy-out-null/*) python3 "$helpers/measure.py" --results "$results" --label "$size/$job" --stdout /dev/null -- \
      "$VELMORA_BENCH_FLOOR" copy-out "${job#*/}" "$in" ;;
    encrypt) measure "$size/encrypt" "$VELMORA_CLI" encrypt "$in" "$out" --password-file "$pw" --quiet ;;
    decrypt) measure "$size/decrypt" "$VELMORA_CLI" decrypt "$sealed" "$out" --password-file "$pw" --quiet ;;
    pipe-encrypt) measure "$size/pipe-encrypt" /bin/sh -c 'cat "$1" | "$2" encrypt - "$3" --password-file "$4" --quiet' \
      sh "$in" "$VELMORA_CLI" "$out" "$pw" ;;
    pipe-decrypt) measure "$size/pipe-decrypt" /bin/sh -c 'cat "$1" | "$2" decrypt - "$3" --password-file "$4" --quiet' \
      sh "$sealed" "$VELMORA_CLI" "$out" "$pw" ;;
    # Standard output into a file is timed until the file is synced, as velmora-cli syncs a file by name.
    stdout-encrypt-file | stdout-decrypt-file)
      local op=${job#stdout-} from=$in
      op=${op%-file}
      [ "$op" = encrypt ] || from=$sealed
      python3 "$helpers/measure.py" --results "$results" --label "$size/$job" --stdout "$out" --sync "$out" -- \
        "$VELMORA_CLI" "$op" "$from" - --password-file "$pw" --quiet ;;
    stdout-encrypt-null | stdout-decrypt-null)
      local op=${job#stdout-} from=$in
      op=${op%-null}
      [ "$op" = encrypt ] || from=$sealed
      python3 "$helpers/measure.py" --results "$results" --label "$size/$job" --stdout /dev/null -- \
        "$VELMORA_CLI" "$op" "$from" - --password-file "$pw" --quiet ;;
    verify) measure "$size/verify" "$VELMORA_CLI" verify "$sealed" --password-file "$pw" --quiet ;;
    # One click each of Encrypt and Decrypt, timed inside the window's process and appended as
    # SIZE/window-encrypt and SIZE/window-decrypt.
    window) "$VELMORA_FILE_WINDOW_BENCH" --rounds 1 --sizes "$size" --dir "$work" --results "$results" ;;
    *) echo "no such job: $job" >&2; exit 1 ;;
  esac
  rm -f "$out"
}

# The ways of copying out that this file system and /dev/null have (velmora-bench-floor exits 3 for
# one they have not).
file_ways=() null_ways=()
for way in "${ways[@]}"; do
  status=0
  "$VELMORA_BENCH_FLOOR" copy-out "$way" "$pw" >"$work/out" 2>/dev/null || status=$?
  [ "$status" = 0 ] && file_ways+=("$way")
  status=0
  "$VELMORA_BENCH_FLOOR" copy-out "$way" "$pw" >/dev/null 2>/dev/null || status=$?
  [ "$status" = 0 ] && null_ways+=("$way")
done
rm -f "$work/out"

jobs=("all kdf")
for size in $sizes; do
  for job in aes aes-decrypt write-sync write-stream-sync write pipe-read \
    encrypt pipe-encrypt stdout-encrypt-file stdout-encrypt-null \
    decrypt pipe-decrypt stdout-decrypt-file stdout-decrypt-null verify; do
    jobs+=("$size $job")
  done
  for way in ${file_ways[@]+"${file_ways[@]}"}; do jobs+=("$size copy-out-file/$way"); done
  for way in ${null_ways[@]+"${null_ways[@]}"}; do jobs+=("$size copy-out-null/$way"); done
  [ "$window" != 1 ] || jobs+=("$size window")
done
for ((r = 0; r < rounds; r++)); do
  # A shuffled order, another each round (and the same for the same round in every run), so that no
  # command always runs first or after the same one.
  mapfile -t order < <(printf '%s\n' "${jobs[@]}" |
    python3 -c 'import random, sys; jobs = sys.stdin.read().splitlines(); random.Random(int(sys.argv[1])).shuffle(jobs); print("\n".join(jobs))' "$r")
  for job in "${order[@]}"; do
    # shellcheck disable=SC2086 # "SIZE JOB"
    run $job
  done
  if [ "$text" = 1 ]; then
    for kind in lines line; do
      "$VELMORA_TEXT_WINDOW_BENCH" --rounds 1 --sizes "$text_chars" --text "$kind" --results "$results"
    done
  fi
  echo "round $((r + 1)) of $rounds done" >&2
done
load_after_rounds=$(cut -d' ' -f1-3 /proc/loadavg)

# The peers, in a scratch folder of their own inside this one, on the same file system.
if [ "${PEERS:-0}" = 1 ]; then
  BENCH_DIR="$work" SIZES="${PEER_SIZES:-1GiB}" VELMORA_CLI="$VELMORA_CLI" VELMORA_EVP_BASELINE="$VELMORA_EVP_BASELINE" \
    VELMORA_BENCH_FLOOR="$VELMORA_BENCH_FLOOR" "$repo/bench/peers.sh" "$rounds" >"$work/peers.md"
fi

block="$work/block.md"
{
  echo "One run of \`$asked\` on $(date -u +%F): $(bench_machine); load average $load_before before the" \
    "run, $load_after_rounds after its rounds and $(cut -d' ' -f1-3 /proc/loadavg) at its end;" \
    "$(took=$(($(date +%s) - started)); [ "$took" -lt 600 ] && echo "$took s" || echo "$(((took + 30) / 60)) min") in all;" \
    "velmora-cli $("$VELMORA_CLI" --version | cut -d' ' -f2)," \
    "$(openssl version 2>/dev/null | cut -d' ' -f1-2 || echo "libcrypto 3"); medians of $rounds" \
    "round$([ "$rounds" = 1 ] || echo s) with their min and max, in seconds."
  echo
  python3 "$helpers/floors.py" "$results"
  if [ -f "$work/peers.md" ]; then
    echo
    # peers.sh's own machine line is the one above; its versions line and its table follow.
    echo "The peers, in the same run after its rounds (\`bench/peers.sh\`; time / velmora-cli above 1:" \
      "velmora-cli is faster; every tool's time runs until its output is on the disk, as velmora-cli" \
      "syncs its own before it reports success): $(sed -n 's/^velmora-cli [^;]*; //p' "$work/peers.md")."
    echo
    sed -n '/^| /,$p' "$work/peers.md"
  fi
} >"$block"
echo
cat "$block"

if [ -n "$readme" ]; then
  awk -v begin="$begin_mark" -v end="$end_mark" -v block="$block" '
    $0 == begin { print; print ""; while ((getline line < block) > 0) print line; print ""; skip = 1; next }
    $0 == end { skip = 0 }
    !skip' "$repo/README.md" >"$work/README.md"
  cat "$work/README.md" >"$repo/README.md"
  echo "README.md: the benchmark table replaced" >&2
fi
