#!/usr/bin/env bash
# Installs the Debian 12 packages a task needs, asking nothing. The lists are in scripts/packages/,
# one file a group; every script that needs packages comes here.
#   scripts/install-deps.sh              build and test (the build group)
#   scripts/install-deps.sh GROUP...     build plus these: packaging, windows, peers
# Only what is missing is installed: as root with apt-get, otherwise through sudo. Without either it
# names the packages and the command for root, and fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

groups=(build)
for group in "$@"; do
  [ -f "$here/packages/$group.txt" ] || { echo "install-deps.sh: no package group '$group'" >&2; exit 2; }
  [ "$group" = build ] || groups+=("$group")
done

missing=()
for group in "${groups[@]}"; do
  for p in $(sed 's/#.*//' "$here/packages/$group.txt"); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

no_sudo() {
  local command="$here/install-deps.sh"
  [ ${#groups[@]} -gt 1 ] && command+=" ${groups[*]:1}"
  cat >&2 <<EOF
These Debian packages are needed and not installed: ${missing[*]}
Only root can install them, and sudo cannot do it for you. Have root run:
    $command
EOF
  exit 1
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || no_sudo
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
# Another apt-get or the daily upgrade may hold dpkg's lock for a while: wait for it.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=600)
"${apt[@]}" update || { [ ${#as_root[@]} -gt 0 ] && no_sudo; exit 1; }
"${apt[@]}" install -y "${missing[@]}" </dev/null
