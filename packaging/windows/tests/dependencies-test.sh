#!/usr/bin/env bash
# Unpacks the portable zip and checks that every DLL any of its programs or DLLs imports is either
# in the program folder or a part of Windows (an API set, or a DLL Wine implements as Windows does):
# a missing one would only show on a machine without a build tree to fall back on.
#   dependencies-test.sh ZIP PROGRAM.exe...   (the programs this build ships)
set -euo pipefail
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
objdump=${VELMORA_OBJDUMP:-x86_64-w64-mingw32-objdump}
system_dir=${VELMORA_WINE_DLL_DIR:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}
[ -d "$system_dir" ] || { echo "no Wine DLL folder $system_dir" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cmake -E tar xf "$zip"
root=$(find . -mindepth 1 -maxdepth 1 -type d)
[ "$(wc -l <<<"$root")" = 1 ] || { echo "the zip does not hold exactly one folder" >&2; exit 1; }

# The folder's own parts are the ones this package must bring.
for part in "$@" libcrypto-3-x64.dll LICENSE-OpenSSL.txt platforms/qwindows.dll styles/qwindowsvistastyle.dll \
    README.txt; do
    [ -f "$root/$part" ] || { echo "missing: $part" >&2; exit 1; }
done

shipped=$(find "$root" -maxdepth 1 -iname '*.dll' -printf '%f\n' | tr '[:upper:]' '[:lower:]')
system=$(ls "$system_dir" | tr '[:upper:]' '[:lower:]')
missing=0
while IFS= read -r binary; do
    while IFS= read -r dll; do
        name=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
        case "$name" in api-ms-win-* | ext-ms-*) continue ;; esac
        grep -qxF "$name" <<<"$shipped" && continue
        grep -qxF "$name" <<<"$system" && continue
        echo "${binary#"$root"/} needs $dll, which is neither shipped nor part of Windows" >&2
        missing=1
    done < <("$objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$root" -iname '*.exe' -o -iname '*.dll')
[ $missing = 0 ] || exit 1
echo "every import of $(basename "$zip") is shipped or part of Windows"
