#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velmora (the file program).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
if [ -x build/file-program/Velmora ]; then
  exec build/file-program/Velmora
fi
echo "Built. The Velmora window is not part of this build yet."
