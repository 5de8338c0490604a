# Sourced by the benchmark scripts: the programs they time, their scratch folder, the machine.
#   bench_programs [windows]  builds velmora-cli, velmora-evp-baseline and velmora-bench-floor (with
#                             "windows" also the window benchmarks bench_file_window and
#                             bench_text_window) in build-bench/ (the release preset) unless
#                             VELMORA_CLI, VELMORA_EVP_BASELINE and VELMORA_BENCH_FLOOR (and
#                             VELMORA_FILE_WINDOW_BENCH and VELMORA_TEXT_WINDOW_BENCH) name built ones
#   bench_floor_program       the same for velmora-bench-floor alone
#   bench_bytes SIZE          the bytes of a size like 64MiB or 4GiB
#   bench_make_input FILE SIZE  random bytes, or above 1 GiB a sparse file (zeros that come from no
#                             disk, so that what is timed is the program, not the reads)
#   bench_scratch NAME        sets work to a new folder velmora-NAME.XXXXXX in BENCH_DIR (default
#                             /tmp), never inside the repository, whose files the runs would time;
#                             it is removed on every way out, after the commands in bench_on_exit
#   bench_machine             prints the machine: architecture, cores, CPU, memory, the scratch's
#                             file system
# All expect repo to be the repository's root.

bench_programs() {
  local targets=(velmora-cli velmora-evp-baseline velmora-bench-floor) gui=OFF missing=
  [ -n "${VELMORA_CLI:-}" ] && [ -n "${VELMORA_EVP_BASELINE:-}" ] && [ -n "${VELMORA_BENCH_FLOOR:-}" ] || missing=1
  if [ "${1:-}" = windows ]; then
    targets+=(bench_file_window bench_text_window)
    gui=ON
    [ -n "${VELMORA_FILE_WINDOW_BENCH:-}" ] && [ -n "${VELMORA_TEXT_WINDOW_BENCH:-}" ] || missing=1
  fi
  [ -n "$missing" ] || return 0
  (cd "$repo" && cmake --preset release -B "$repo/build-bench" -DVELMORA_GUI=$gui -DVELMORA_BENCH=ON >/dev/null)
  cmake --build "$repo/build-bench" --target "${targets[@]}" >/dev/null
  VELMORA_CLI=${VELMORA_CLI:-$repo/build-bench/cli/velmora-cli}
  VELMORA_EVP_BASELINE=${VELMORA_EVP_BASELINE:-$repo/build-bench/cli/velmora-evp-baseline}
  VELMORA_BENCH_FLOOR=${VELMORA_BENCH_FLOOR:-$repo/build-bench/bench/velmora-bench-floor}
  VELMORA_FILE_WINDOW_BENCH=${VELMORA_FILE_WINDOW_BENCH:-$repo/build-bench/bench/bench_file_window}
  VELMORA_TEXT_WINDOW_BENCH=${VELMORA_TEXT_WINDOW_BENCH:-$repo/build-bench/bench/bench_text_window}
}

bench_floor_program() {
  [ -z "${VELMORA_BENCH_FLOOR:-}" ] || return 0
  (cd "$repo" && cmake --preset release -B "$repo/build-bench" -DVELMORA_BENCH=ON >/dev/null)
  cmake --build "$repo/build-bench" --target velmora-bench-floor >/dev/null
  VELMORA_BENCH_FLOOR=$repo/build-bench/bench/velmora-bench-floor
}

bench_bytes() {
  case "$1" in *MiB) echo $((${1%MiB} << 20)) ;; *GiB) echo $((${1%GiB} << 30)) ;;
    *) echo "sizes are like 64MiB or 1GiB: $1" >&2; exit 1 ;; esac
}

bench_make_input() {
  local bytes
  bytes=$(bench_bytes "$2")
  if [ "$bytes" -gt $((1 << 30)) ]; then truncate -s "$bytes" "$1"
  else head -c "$bytes" /dev/urandom >"$1" </dev/null; fi
}

bench_on_exit=()
bench_cleanup() {
  local command
  for command in ${bench_on_exit[@]+"${bench_on_exit[@]}"}; do eval "$command" || true; done
  [ -z "${work:-}" ] || rm -rf "$work"
}

bench_scratch() {
  local parent
  parent=$(realpath -m "${BENCH_DIR:-/tmp}")
  case "$parent/" in "$repo"/*) echo "BENCH_DIR must be outside the repository" >&2; exit 1 ;; esac
  mkdir -p "$parent"
  trap bench_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  work=$(mktemp -d "$parent/velmora-$1.XXXXXX")
}

# The scratch folder for a run beside the peers: gpg's home in it (its agent ended on the way out), the
# password file every tool reads, and an empty results file.
bench_peer_scratch() {
  bench_scratch "$1"
  export GNUPGHOME="$work/gnupg"
  mkdir -p -m 700 "$GNUPGHOME"
  bench_on_exit+=('gpgconf --kill gpg-agent >/dev/null 2>&1')
  pw="$work/password"
  printf 'correct horse battery staple\n' >"$pw"
  results="$work/results.txt"
  : >"$results"
}

bench_machine() {
  echo "$(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
    "$(awk '/^MemTotal:/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo);" \
    "scratch on $(df -T "$work" | awk 'NR == 2 {print $2}')"
}
