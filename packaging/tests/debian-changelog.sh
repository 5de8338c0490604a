#!/usr/bin/env bash
# debian/changelog's latest entry names this version, and its date is the release date.
#   debian-changelog.sh CHANGELOG VERSION YYYY-MM-DD
set -euo pipefail
changelog=$1 version=$2 date=$3
head=$(sed -n '1p' "$changelog")
signed=$(sed -n '/^ -- /{p;q}' "$changelog")
failed=0
[[ $head =~ ^velmora\ \(([^\)]+)\)\  ]] && [ "${BASH_REMATCH[1]}" = "$version" ] ||
    { echo "FAIL: debian/changelog starts '$head', not version $version"; failed=1; }
when=$(LC_ALL=C date -u -d "${signed#*>  }" +%F 2>/dev/null || true)
[ "$when" = "$date" ] || { echo "FAIL: debian/changelog's latest entry is dated '$when', not $date"; failed=1; }
[ $failed -eq 0 ] && echo "ok: debian/changelog is $version of $date"
exit $failed
