#!/usr/bin/env bash
# Every figure of velmora-cli and the two windows beside the floors of this machine, all in one run,
# printed as one Markdown block for the README. The floors: one key derivation (PBKDF2, 600000
# iterations), AES-256-GCM in memory (openssl speed, 102400-byte blocks, as the chunks), and writing
# the same bytes with dd, without and with conv=fsync, from the file and through a pipe from cat. For
# 1 MiB, 64 MiB and 1 GiB (and a sparse 4 GiB with FOUR_GIB=1): velmora-cli's encrypt and decrypt,
# INPUT by name and through a pipe ("cat IN | velmora-cli encrypt - OUT"), and the file window's
# Encrypt and Decrypt clicked offscreen (bench_file_window) on the same files; each as a median of
# ROUNDS runs and as a ratio to its floor, which is one key derivation plus the larger of the cipher's
# and the write's time for those bytes (the write through a pipe for the piped rows), with the pipe's
# and the window's ratio to velmora-cli by name. Then the text window (bench_text_window) on a
# 20 M-character text, in many lines and in one: Encrypt, Decrypt and the peak memory over the text's
# UTF-16 size. With PEERS=1, bench/peers.sh's peers at 1 GiB follow. Each round runs everything once,
# so drift hits all alike. Beside each figure stands its target. Five rounds take about 4 minutes on a
# 15-core machine, PEERS=1 about 9 more and FOUR_GIB=1 about 7 more (and some 14 GiB of space in the
# scratch folder).
#
#   bench/floors.sh [--readme] [ROUNDS]      (default 5)
#
# --readme writes the block into README.md between its two benchmark-table marks, replacing what was
# there. Environment: BENCH_DIR (where the scratch folder is made, default /tmp; never inside the
# repository; the file system under test), VELMORA_CLI, VELMORA_EVP_BASELINE,
# VELMORA_FILE_WINDOW_BENCH and VELMORA_TEXT_WINDOW_BENCH (built programs; otherwise built here in
# build-bench/), SIZES (default "1MiB 64MiB 1GiB"), FOUR_GIB=1 to add the 4 GiB rows, WINDOW=0 and
# TEXT=0 to leave out the file or the text window, TEXT_CHARS (default 20M), PEERS=1 for the peers,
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
command -v openssl >/dev/null || { echo "openssl is needed for the cipher's floor" >&2; exit 1; }
begin_mark='<!-- benchmark table: made by bench/floors.sh --readme -->'
end_mark='<!-- end of the benchmark table -->'
if [ -n "$readme" ] && ! { grep -qxF "$begin_mark" "$repo/README.md" && grep -qxF "$end_mark" "$repo/README.md"; }; then
  echo "README.md lacks the lines $begin_mark and $end_mark" >&2
  exit 1
fi
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# How this run was asked for, for the block's first line.
asked="bench/floors.sh $rounds"
for setting in SIZES FOUR_GIB WINDOW TEXT TEXT_CHARS PEERS PEER_SIZES; do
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

bytes_of() {
  case "$1" in *MiB) echo $((${1%MiB} << 20)) ;; *GiB) echo $((${1%GiB} << 30)) ;;
    *) echo "sizes are like 64MiB or 1GiB: $1" >&2; exit 1 ;; esac
}
# The inputs and containers; bench_file_window takes plain-SIZE and sealed-SIZE from this folder as
# they are, so the window and velmora-cli work on the same files.
for size in $sizes; do
  in="$work/plain-$size"
  # Above 1 GiB a sparse file: its zeros come from no disk, so the row shows the CLI, not the reads.
  if [ "$(bytes_of "$size")" -gt $((1 << 30)) ]; then truncate -s "$(bytes_of "$size")" "$in"
  else head -c "$(bytes_of "$size")" /dev/urandom >"$in" </dev/null; fi
  "$VELMORA_CLI" encrypt "$in" "$work/sealed-$size" --password-file "$pw" --quiet --force
done
: >"$work/empty"

# The cipher in memory, once: bytes per second.
gcm_rate=$(openssl speed -mr -evp aes-256-gcm -bytes 102400 -seconds 3 2>/dev/null | awk -F: '/^\+F:/ {print $4}')

measure() { python3 "$helpers/measure.py" --results "$results" --label "$1" -- "${@:2}"; }
run() {
  local size=$1 op=$2 in="$work/plain-$1" out="$work/out"
  rm -f "$out"
  sync
  case "$op" in
    kdf) measure "all/kdf" "$VELMORA_EVP_BASELINE" encrypt "$work/empty" "$out" "$pw" ;;
    dd) measure "$size/dd" dd if="$in" of="$out" bs=1M status=none ;;
    dd-fsync) measure "$size/dd-fsync" dd if="$in" of="$out" bs=1M conv=fsync status=none ;;
    # The same writes with the bytes coming through a pipe from cat, as the piped rows get them.
    pipe-dd) measure "$size/pipe-dd" /bin/sh -c 'cat "$1" | dd of="$2" bs=1M iflag=fullblock status=none' \
      sh "$in" "$out" ;;
    pipe-dd-fsync) measure "$size/pipe-dd-fsync" \
      /bin/sh -c 'cat "$1" | dd of="$2" bs=1M iflag=fullblock conv=fsync status=none' sh "$in" "$out" ;;
    encrypt) measure "$size/$op" "$VELMORA_CLI" encrypt "$in" "$out" --password-file "$pw" --quiet ;;
    decrypt) measure "$size/$op" "$VELMORA_CLI" decrypt "$work/sealed-$size" "$out" --password-file "$pw" --quiet ;;
    pipe-encrypt) measure "$size/$op" /bin/sh -c 'cat "$1" | "$2" encrypt - "$3" --password-file "$4" --quiet' \
      sh "$in" "$VELMORA_CLI" "$out" "$pw" ;;
    pipe-decrypt) measure "$size/$op" /bin/sh -c 'cat "$1" | "$2" decrypt - "$3" --password-file "$4" --quiet' \
      sh "$work/sealed-$size" "$VELMORA_CLI" "$out" "$pw" ;;
    # One click each of Encrypt and Decrypt, timed inside the window's process and appended as
    # SIZE/window-encrypt and SIZE/window-decrypt.
    window) "$VELMORA_FILE_WINDOW_BENCH" --rounds 1 --sizes "$size" --dir "$work" --results "$results" ;;
  esac
  rm -f "$out"
}

for ((r = 0; r < rounds; r++)); do
  run - kdf
  for size in $sizes; do
    for op in dd dd-fsync pipe-dd pipe-dd-fsync encrypt pipe-encrypt decrypt pipe-decrypt; do run "$size" "$op"; done
    [ "$window" != 1 ] || run "$size" window
  done
  if [ "$text" = 1 ]; then
    for kind in lines line; do
      "$VELMORA_TEXT_WINDOW_BENCH" --rounds 1 --sizes "$text_chars" --text "$kind" --results "$results"
    done
  fi
  echo "round $((r + 1)) of $rounds done" >&2
done

# The peers, in a scratch folder of their own inside this one, on the same file system.
if [ "${PEERS:-0}" = 1 ]; then
  BENCH_DIR="$work" SIZES="${PEER_SIZES:-1GiB}" VELMORA_CLI="$VELMORA_CLI" VELMORA_EVP_BASELINE="$VELMORA_EVP_BASELINE" \
    "$repo/bench/peers.sh" "$rounds" >"$work/peers.md"
fi

block="$work/block.md"
{
  echo "One run of \`$asked\` on $(date -u +%F): $(bench_machine); load average $load_before before the" \
    "run and $(cut -d' ' -f1-3 /proc/loadavg) after; velmora-cli $("$VELMORA_CLI" --version | cut -d' ' -f2)," \
    "$(openssl version | cut -d' ' -f1-2); medians of $rounds round$([ "$rounds" = 1 ] || echo s), in seconds."
  echo
  python3 "$helpers/floors.py" "$results" "$gcm_rate"
  if [ -f "$work/peers.md" ]; then
    echo
    # peers.sh's own machine line is the one above; its versions line and its table follow.
    echo "The peers, in the same run (\`bench/peers.sh\`; time / velmora-cli above 1: velmora-cli is" \
      "faster; every tool's time runs until its output is on the disk, as velmora-cli syncs its own" \
      "before it reports success): $(sed -n 's/^velmora-cli [^;]*; //p' "$work/peers.md")."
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
