#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velmora (the file program).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build
# From build/, the window's initial input "../Samples/Sample.jpg" is the sample in this repository,
# and its output "Sample.dat" lands in build/.
cd build
exec file-program/Velmora
