#!/usr/bin/env bash
# The screenshots the metainfo names are the PNGs of docs/, at the address given as the folder's
# published place; without an address, it names none.
#   metainfo-screenshots.sh DOCS_DIR DOCS_URL METAINFO...
set -euo pipefail
docs=$1 url=${2%/}
shift 2
failed=0 named=0
for metainfo in "$@"; do
    while IFS= read -r image; do
        named=$((named + 1))
        [ -n "$url" ] && [ "${image%/*}" = "$url" ] || { echo "FAIL: $image is not under '$url'"; failed=1; }
        [ -f "$docs/${image##*/}" ] || { echo "FAIL: docs/ has no ${image##*/}"; failed=1; }
    done < <(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$metainfo")
done
if [ -n "$url" ] && [ $named != $# ]; then
    echo "FAIL: $named screenshots for $# programs"; failed=1
fi
echo "$named screenshots named${url:+ under $url}"
exit $failed
