#!/usr/bin/env bash
# The bash completion of velmora-cli: commands first, then options per command, then file names.
#   completion.sh COMPLETION_FILE
set -uo pipefail
source /usr/share/bash-completion/bash_completion
source "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && touch report.pdf secret.txt

failed=0
complete_line() { # words...; the last one is being completed
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _velmora_cli velmora-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() { # expected -- words...
    local want=$1
    shift 2
    local got
    got=$(complete_line "$@")
    if [ "$got" = "$want" ]; then echo "ok: [$*] -> $got"; else echo "FAIL: [$*] -> '$got', expected '$want'"; failed=1; fi
}
expect "decrypt encrypt verify" -- velmora-cli ""
expect "decrypt" -- velmora-cli de
expect "--help --version" -- velmora-cli --
expect "--force --help --in-place --jobs --password-fd --password-file --quiet --recursive --to --verbose" -- velmora-cli encrypt --
expect "--in-place" -- velmora-cli decrypt --in
mkdir photos
expect "photos" -- velmora-cli encrypt --to ph
expect "photos" -- velmora-cli encrypt -r -t ""
expect "16" -- velmora-cli encrypt -j 16
expect "--password-fd --password-file" -- velmora-cli verify --pass
expect "" -- velmora-cli verify --fo
expect "report.pdf" -- velmora-cli encrypt rep
expect "secret.txt" -- velmora-cli decrypt --password-file se
exit $failed
