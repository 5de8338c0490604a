#!/usr/bin/env bash
# Installs what building and testing Velmora needs on Debian 12, asking nothing.
#   scripts/install-deps.sh            build and test
#   scripts/install-deps.sh packaging  also the tools of the packaging checks and of the Debian package
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev            # Qt 6 Widgets and Qt Test
  libssl-dev libssl3      # OpenSSL 3 headers for the build; libcrypto.so.3 is loaded at run time only
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev  # libFuzzer and the sanitizer runtimes
  fonts-dejavu-core       # a sans-serif font for the windows when Tahoma/Segoe UI are absent
)

if [ "${1:-}" = packaging ]; then
  packages+=(
    desktop-file-utils appstream       # desktop-file-validate, appstreamcli
    shared-mime-info libglib2.0-bin    # update-mime-database, gio
    xdg-utils libfile-mimeinfo-perl    # xdg-mime and the database lookup it uses outside a desktop
    groff-base man-db bash-completion  # man page warnings, the completion's test
    xvfb x11-utils xdotool python3     # the window icon on a virtual display (xprop)
    librsvg2-bin                       # rsvg-convert, for packaging/icons/render.sh
    dpkg-dev fakeroot lintian file binutils  # cpack -G DEB (dpkg-shlibdeps, dpkg-buildflags), checks
    devscripts                         # hardening-check, for packaging/check-hardening.sh
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq "${missing[@]}" </dev/null
