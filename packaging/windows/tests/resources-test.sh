#!/usr/bin/env bash
# Checks the resources of the programs in the portable zip: the manifest (system DPI awareness,
# common controls 6, the invoking user's rights), an icon for every size Windows shows, and the
# version information with the project's version.
#   resources-test.sh ZIP VERSION PROGRAM.exe...
set -euo pipefail
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$2
shift 2
command -v wrestool >/dev/null || { echo "wrestool is needed (apt-get install icoutils)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cmake -E tar xf "$zip"
root=$(find . -mindepth 1 -maxdepth 1 -type d)
failed=0
fail() { echo "$program: $*" >&2; failed=1; }
for program in "$@"; do
    exe=$root/$program
    manifest=$(wrestool -x --raw --type=24 --name=1 "$exe" 2>/dev/null || true)
    [ -n "$manifest" ] || { fail "no manifest (resource 24, name 1)"; continue; }
    # What the manifest must say, as the elements Windows reads.
    for element in '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>' \
        '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">system</dpiAwareness>' \
        'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
        '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
        '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
        '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>'; do
        grep -qF "$element" <<<"$manifest" || fail "the manifest lacks $element"
    done
    # The group icon lists its images as 14-byte entries after a 6-byte header; width 0 means 256.
    group=$(wrestool -x --raw --type=14 "$exe" 2>/dev/null | od -An -tu1 -v | tr -s ' ' '\n' | sed '/^$/d')
    count=$(sed -n 5p <<<"$group")
    widths=$(for ((i = 0; i < ${count:-0}; i++)); do sed -n "$((7 + 14 * i))p" <<<"$group"; done | sort -n | tr '\n' ' ')
    [ "$widths" = "0 16 24 32 48 64 " ] || fail "icon sizes are [$widths], not 16 to 64 and 256"
    info=$(wrestool -x --raw --type=16 "$exe" 2>/dev/null | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n')
    grep -qx "$version" <<<"$info" || fail "the version information does not name $version"
done
# Every DLL that ships and is built here (Qt, its plugins, libcrypto) says what it is and which version.
# The MinGW runtime's DLLs come built from the distribution's compiler packages, without one.
while IFS= read -r dll; do
    case $(basename "$dll") in
    libstdc++-6.dll | libgcc_s_seh-1.dll) continue ;;
    esac
    program=${dll#"$root"/}
    info=$(wrestool -x --raw --type=16 "$dll" 2>/dev/null | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n')
    grep -qx FileVersion <<<"$info" || fail "no version information"
done < <(find "$root" -name '*.dll' | sort)
[ $failed = 0 ] || exit 1
echo "manifest, icons and version of $* as they should be; every DLL built here has its version"
