#!/usr/bin/env bash
# velmora-cli beside the floors of this machine, all measured in one run: one key derivation (PBKDF2,
# 600000 iterations), AES-256-GCM in memory (openssl speed, 102400-byte blocks, as the chunks), and
# writing the same bytes with dd, without and with conv=fsync. For 1 MiB, 64 MiB and 1 GiB (and a
# sparse 4 GiB with FOUR_GIB=1): encrypt and decrypt, INPUT by name and through a pipe ("cat IN |
# velmora-cli encrypt - OUT"), each as a median of ROUNDS runs and as a ratio to its floor, which is
# one key derivation plus the larger of the cipher's and the write's time for those bytes.
#
#   bench/floors.sh [ROUNDS]          (default 5)
#
# Environment: BENCH_DIR (scratch folder, default a new one under /tmp; never inside the repository;
# the file system under test), VELMORA_CLI and VELMORA_EVP_BASELINE (built programs; otherwise built
# here in build-bench/), FOUR_GIB=1 to add the 4 GiB row.
set -euo pipefail

rounds=${1:-5}
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/bench/common.sh"
helpers="$repo/bench/peers"
sizes="1MiB 64MiB 1GiB"
[ "${FOUR_GIB:-0}" = 1 ] && sizes="$sizes 4GiB"
command -v openssl >/dev/null || { echo "openssl is needed for the cipher's floor" >&2; exit 1; }

bench_programs

bench_scratch floors
pw="$work/password"
printf 'correct horse battery staple\n' >"$pw"
results="$work/results.txt"
: >"$results"

bytes_of() {
  case "$1" in 1MiB) echo $((1 << 20)) ;; 64MiB) echo $((64 << 20)) ;; 1GiB) echo $((1 << 30)) ;;
    4GiB) echo $((4 << 30)) ;; esac
}
for size in $sizes; do
  in="$work/plain-$size"
  if [ ! -f "$in" ]; then
    # 4 GiB as a sparse file: its zeros come from no disk, so the row shows the CLI, not the reads.
    if [ "$size" = 4GiB ]; then truncate -s "$(bytes_of "$size")" "$in"
    else head -c "$(bytes_of "$size")" /dev/urandom >"$in" </dev/null; fi
  fi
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
    encrypt) measure "$size/$op" "$VELMORA_CLI" encrypt "$in" "$out" --password-file "$pw" --quiet ;;
    decrypt) measure "$size/$op" "$VELMORA_CLI" decrypt "$work/sealed-$size" "$out" --password-file "$pw" --quiet ;;
    pipe-encrypt) measure "$size/$op" /bin/sh -c 'cat "$1" | "$2" encrypt - "$3" --password-file "$4" --quiet' \
      sh "$in" "$VELMORA_CLI" "$out" "$pw" ;;
    pipe-decrypt) measure "$size/$op" /bin/sh -c 'cat "$1" | "$2" decrypt - "$3" --password-file "$4" --quiet' \
      sh "$work/sealed-$size" "$VELMORA_CLI" "$out" "$pw" ;;
  esac
  rm -f "$out"
}

# Rounds: everything once per round, so drift hits all alike.
for ((r = 0; r < rounds; r++)); do
  run - kdf
  for size in $sizes; do
    for op in dd dd-fsync encrypt pipe-encrypt decrypt pipe-decrypt; do run "$size" "$op"; done
  done
  echo "round $((r + 1)) of $rounds done" >&2
done

echo
echo "$(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //');" \
  "scratch: $work ($(df -T "$work" | awk 'NR == 2 {print $2}')); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "velmora-cli $("$VELMORA_CLI" --version | cut -d' ' -f2); $(openssl version | cut -d' ' -f1-2)"
python3 "$helpers/floors.py" "$results" "$gcm_rate"
