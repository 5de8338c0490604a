#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the "release" workflow of CMakePresets.json,
# with as many tests at once as there are processors unless CTEST_PARALLEL_LEVEL says otherwise.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)} cmake --workflow --preset release
