# Sourced by the benchmark scripts: the programs they time, and their scratch folder.
#   bench_programs            builds velmora-cli and velmora-evp-baseline in build-bench/ (the
#                             release preset, no windows) unless VELMORA_CLI and VELMORA_EVP_BASELINE
#                             name built ones
#   bench_scratch NAME        sets work to BENCH_DIR, or a new folder /tmp/velmora-NAME.XXXXXX; never
#                             one inside the repository, whose files the runs would time
# Both expect repo to be the repository's root.

bench_programs() {
  if [ -z "${VELMORA_CLI:-}" ] || [ -z "${VELMORA_EVP_BASELINE:-}" ]; then
    (cd "$repo" && cmake --preset release -B "$repo/build-bench" -DVELMORA_GUI=OFF -DVELMORA_BENCH=ON >/dev/null)
    cmake --build "$repo/build-bench" --target velmora-cli velmora-evp-baseline >/dev/null
    VELMORA_CLI=${VELMORA_CLI:-$repo/build-bench/cli/velmora-cli}
    VELMORA_EVP_BASELINE=${VELMORA_EVP_BASELINE:-$repo/build-bench/cli/velmora-evp-baseline}
  fi
}

bench_scratch() {
  work=${BENCH_DIR:-$(mktemp -d "/tmp/velmora-$1.XXXXXX")}
  case "$work/" in "$repo"/*) echo "BENCH_DIR must be outside the repository" >&2; exit 1 ;; esac
  mkdir -p "$work"
}
