#!/usr/bin/env bash
# Signs Windows programs and DLLs in place with Authenticode (osslsigncode), SHA-256, under the key and
# certificate chain given, without a time-stamping server (none is reachable from a build). The
# signing time is SOURCE_DATE_EPOCH, so one key and one commit give the same bytes (RSA signatures
# are deterministic); a signature still differs with each key, so reproducibility is checked on the
# unsigned build. Makes no copy of the key and prints nothing of its password.
#   sign.sh KEY.pem CERTS.pem PASSWORD-FILE|"" FILE...
set -euo pipefail
key=${1:?key} certs=${2:?certificate chain} password_file=$3
shift 3
: "${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH: the signing time}"
command -v osslsigncode >/dev/null || { echo "osslsigncode is needed: run scripts/install-deps.sh windows" >&2; exit 1; }
for file in "$@"; do
  rm -f "$file.signed"
  osslsigncode sign -key "$key" -certs "$certs" ${password_file:+-readpass "$password_file"} -h sha256 \
    -n Velmora -time "$SOURCE_DATE_EPOCH" -in "$file" -out "$file.signed" >"$file.sign.log" 2>&1 ||
    { tail -5 "$file.sign.log" >&2; rm -f "$file.signed" "$file.sign.log"; echo "signing $file failed" >&2; exit 1; }
  rm -f "$file.sign.log"
  mv "$file.signed" "$file"
done
