#!/usr/bin/env bash
# The MIME package names our type for a container made by the library, by its magic, and not for
# other files: registered into a scratch data folder, asked through GIO as a file manager would.
#   mime-by-magic.sh VELMORA_CLI MIME_XML
set -euo pipefail
cli=$1 xml=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data/mime/packages" "$scratch/home"
cp "$xml" "$scratch/data/mime/packages/"
export XDG_DATA_HOME=$scratch/home XDG_DATA_DIRS=$scratch/data:/usr/share
update-mime-database "$scratch/data/mime"

printf 'pw\n' >"$scratch/pw"
printf 'a plain text\n' >"$scratch/plain.txt"
"$cli" encrypt --quiet --password-file "$scratch/pw" "$scratch/plain.txt" "$scratch/sealed.bin"
printf 'KVOGCM0' >"$scratch/near-miss.bin"          # one byte short of the magic
head -c 100 /dev/zero >>"$scratch/near-miss.bin"
cp "$scratch/sealed.bin" "$scratch/sealed"            # no name to go by

type_of() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
failed=0
expect() {
    local file=$1 want=$2 got
    got=$(type_of "$scratch/$file")
    if [ "$want" = "ours" ] && [ "$got" != application/x-velmora ]; then
        echo "FAIL: $file is $got, expected application/x-velmora"; failed=1
    elif [ "$want" = "not ours" ] && [ "$got" = application/x-velmora ]; then
        echo "FAIL: $file is taken for a container"; failed=1
    else
        echo "ok: $file is $got"
    fi
}
expect sealed.bin ours
expect sealed ours
expect plain.txt "not ours"
expect near-miss.bin "not ours"
# xdg-mime asks the same database through File::MimeInfo outside a desktop session.
got=$(xdg-mime query filetype "$scratch/sealed.bin")
[ "$got" = application/x-velmora ] || { echo "FAIL: xdg-mime says $got"; failed=1; }
exit $failed
