#!/usr/bin/env bash
# CI's signing check: makes a throwaway code-signing certificate for this run (its key encrypted
# under a random password in a file; nothing of either is printed), runs scripts/build-windows.sh
# with it (the installer test then checks the installed Uninstall.exe's signature too) and verifies
# the signature of every exe and DLL in the portable zip and of the installer with osslsigncode. The
# key, the certificate and the password are in a temporary folder removed on every way out.
#   packaging/windows/check-signing.sh [build-windows.sh's arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in openssl osslsigncode; do
  command -v "$tool" >/dev/null || "$root/scripts/install-deps.sh" windows
done
secrets=$(mktemp -d)
trap 'rm -rf "$secrets"' EXIT
(
  umask 077
  openssl rand -hex 24 >"$secrets/password"
  openssl req -x509 -newkey rsa:3072 -sha256 -days 2 -subj "/CN=Velmora CI throwaway signing certificate" \
    -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning \
    -keyout "$secrets/key.pem" -passout "file:$secrets/password" -out "$secrets/cert.pem" 2>"$secrets/req.log" ||
    { cat "$secrets/req.log" >&2; exit 1; }
)
VELMORA_SIGN_KEY=$secrets/key.pem VELMORA_SIGN_CERT=$secrets/cert.pem VELMORA_SIGN_PASSWORD_FILE=$secrets/password \
  VELMORA_SIGN_CA=$secrets/cert.pem \
  "$root/scripts/build-windows.sh" "$@"

packages=$root/build-windows/packages
mkdir "$secrets/zip"
zip=$(ls "$packages"/Velmora-*-win64.zip)
(cd "$secrets/zip" && cmake -E tar xf "$zip")
verified=0
failed=0
while IFS= read -r -d '' file; do
  if osslsigncode verify -CAfile "$secrets/cert.pem" -in "$file" >"$secrets/verify.log" 2>&1 &&
    grep -q '^Signature verification: ok' "$secrets/verify.log"; then
    verified=$((verified + 1))
  else
    echo "FAIL: the signature of ${file#"$secrets/zip/"} does not verify:" >&2
    tail -5 "$secrets/verify.log" >&2
    failed=$((failed + 1))
  fi
done < <(find "$packages" -maxdepth 1 -name "*-setup.exe" -print0; find "$secrets/zip" \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ "$verified" -gt 0 ] || { echo "FAIL: nothing was checked" >&2; exit 1; }
[ "$failed" -eq 0 ] || { echo "$failed of $((verified + failed)) signatures do not verify" >&2; exit 1; }
echo "the signatures of $verified files (the installer, every exe and DLL of the zip) verify"
