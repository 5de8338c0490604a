#!/usr/bin/env bash
# Fails when a DLL, program or static library under PREFIX (a folder, or a zip it unpacks) holds one
# of the given folders' paths, as bytes or as UTF-16: what is built into the cache, and what ships,
# must not depend on where the cache, the checkout or the build is (two users, two folders, the same
# bytes). Names the files and the paths found.
# Usage: check-build-paths.sh PREFIX|ZIP PATH...
set -euo pipefail
prefix=${1:?prefix}
shift
if [ -f "$prefix" ]; then
  zip=$(realpath "$prefix")
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  (cd "$prefix" && cmake -E tar xf "$zip")
fi
python3 - "$prefix" "$@" <<'PY'
import os, sys
prefix = sys.argv[1]
paths = sorted({q for p in sys.argv[2:] for q in (os.path.abspath(p), os.path.realpath(p))})
needles = [(p, form) for p in paths for form in (p.encode(), p.encode("utf-16-le"))]
found = []
for top, _, files in os.walk(prefix):
    for name in sorted(files):
        if not name.endswith((".dll", ".exe", ".a")):
            continue
        data = open(os.path.join(top, name), "rb").read()
        hits = sorted({p for p, form in needles if form in data})
        if hits:
            found.append(f"{os.path.relpath(os.path.join(top, name), prefix)}: {', '.join(hits)}")
if found:
    print(f"built with the paths of the build machine compiled in ({len(found)} files):", file=sys.stderr)
    print("\n".join(found[:10]), file=sys.stderr)
    sys.exit(1)
PY
