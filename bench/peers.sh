#!/usr/bin/env bash
# velmora-cli against its peers, on one machine and in one run: encrypt and decrypt of 1 GiB, 100 MiB
# and 1 MiB of random data with age (passphrase), gpg --symmetric (AES256, no compression), 7-Zip
# (AES-256, no compression), ccrypt and openssl enc -aes-256-ctr -pbkdf2 -iter 600000, plus the bare
# EVP loop that the container format costs at least. Runs alternate between the tools, round by round;
# the table shows medians, ratios to velmora-cli and peak memory. A pipe row as well: "cat PLAIN |
# velmora-cli encrypt - OUT" against "cat PLAIN | age -o OUT", for the sizes in PIPE_SIZES (default
# "1GiB"; the time and peak memory are of the whole pipeline). Every time runs until the tool's output
# is on the disk: measure.py fsyncs it once the tool has ended (velmora-cli has synced its own by then),
# so a tool that leaves its output in the page cache is timed on the same terms.
#
#   bench/peers.sh [ROUNDS]          (default 5)
#
# Environment: BENCH_DIR (where the scratch folder is made, default /tmp; never inside the
# repository), VELMORA_CLI, VELMORA_EVP_BASELINE and VELMORA_BENCH_FLOOR (built programs; otherwise
# built here in build-bench/), SIZES (default "1GiB 100MiB 1MiB empty"; an empty file shows what
# each tool pays before any data, chiefly its key derivation), TOOLS (default all; velmora-cli must
# be among them).
set -euo pipefail

rounds=${1:-5}
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/bench/common.sh"
helpers="$repo/bench/peers"
sizes=${SIZES:-"1GiB 100MiB 1MiB empty"}
pipe_sizes=${PIPE_SIZES:-"1GiB"}

# --- peers, from Debian's packages when missing -------------------------------------------------
"$repo/scripts/install-deps.sh" peers
sevenzip=$(command -v 7zz || command -v 7z)

# --- our programs -------------------------------------------------------------------------------
bench_programs

# --- scratch folder and inputs ------------------------------------------------------------------
bench_peer_scratch peers

bytes_of() { case "$1" in 1GiB) echo $((1 << 30)) ;; 100MiB) echo $((100 << 20)) ;; 1MiB) echo $((1 << 20)) ;; empty) echo 0 ;; esac; }
for size in $sizes; do
  [ -f "$work/plain-$size" ] || head -c "$(bytes_of "$size")" /dev/urandom >"$work/plain-$size" </dev/null
done

read -r -a tools <<<"${TOOLS:-velmora-cli evp-baseline age gpg 7zip ccrypt openssl}"

# One operation of one tool: IN -> OUT, measured unless LABEL is empty.
run() {
  local tool=$1 op=$2 in=$3 out=$4 label=$5
  # Every output is timed until it is on the disk: velmora-cli syncs its own before it reports success,
  # the other tools leave theirs in the page cache.
  local synced=$out
  [ "$tool/$op" = 7zip/decrypt ] && synced=$out.d
  local m=(python3 "$helpers/measure.py" --results "$results" --label "$label" --sync "$synced")
  [ -n "$label" ] || m=(python3 "$helpers/measure.py" --results /dev/null --label warm-up)
  case "$tool/$op" in
    velmora-cli/pipe-encrypt) "${m[@]}" -- /bin/sh -c 'cat "$1" | "$2" encrypt - "$3" --password-file "$4" --quiet' \
      sh "$in" "$VELMORA_CLI" "$out" "$pw" ;;
    age/pipe-encrypt) "${m[@]}" --passphrase-file "$pw" -- /bin/sh -c 'cat "$1" | age --passphrase -o "$2"' \
      sh "$in" "$out" ;;
    velmora-cli/*) "${m[@]}" -- "$VELMORA_CLI" "$op" "$in" "$out" --password-file "$pw" --quiet ;;
    evp-baseline/*) "${m[@]}" -- "$VELMORA_EVP_BASELINE" "$op" "$in" "$out" "$pw" ;;
    age/encrypt) "${m[@]}" --passphrase-file "$pw" -- age --passphrase -o "$out" "$in" ;;
    age/decrypt) "${m[@]}" --passphrase-file "$pw" -- age --decrypt -o "$out" "$in" ;;
    gpg/encrypt) "${m[@]}" -- gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file "$pw" \
      --no-symkey-cache --symmetric --cipher-algo AES256 --compress-algo none -o "$out" "$in" ;;
    gpg/decrypt) "${m[@]}" -- gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file "$pw" \
      --no-symkey-cache -o "$out" --decrypt "$in" ;;
    7zip/encrypt) "${m[@]}" -- "$sevenzip" a -t7z -mx=0 -p"$(head -n1 "$pw")" -bso0 -bsp0 "$out" "$in" ;;
    7zip/decrypt)
      mkdir -p "$out.d"
      "${m[@]}" -- "$sevenzip" e -y -p"$(head -n1 "$pw")" -bso0 -bsp0 -o"$out.d" "$in" ;;
    ccrypt/encrypt) "${m[@]}" --stdin "$in" --stdout "$out" -- ccrypt --encrypt --keyfile "$pw" ;;
    ccrypt/decrypt) "${m[@]}" --stdin "$in" --stdout "$out" -- ccrypt --decrypt --keyfile "$pw" ;;
    openssl/encrypt) "${m[@]}" -- openssl enc -e -aes-256-ctr -pbkdf2 -iter 600000 -md sha256 -salt \
      -pass "file:$pw" -in "$in" -out "$out" ;;
    openssl/decrypt) "${m[@]}" -- openssl enc -d -aes-256-ctr -pbkdf2 -iter 600000 -md sha256 \
      -pass "file:$pw" -in "$in" -out "$out" ;;
  esac
}

# The container each tool decrypts, and a check that it gives back the plaintext.
for size in $sizes; do
  for tool in "${tools[@]}"; do
    sealed="$work/sealed-$size.$tool"
    rm -f "$sealed"
    run "$tool" encrypt "$work/plain-$size" "$sealed" ""
    run "$tool" decrypt "$sealed" "$work/check" ""
    check="$work/check"
    [ "$tool" = 7zip ] && check="$work/check.d/plain-$size"
    # age creates its output only when it writes the first byte.
    [ "$size" = empty ] && [ ! -e "$check" ] && : >"$check"
    cmp -s "$check" "$work/plain-$size" || { echo "$tool did not give back the $size plaintext" >&2; exit 1; }
    rm -rf "$work/check" "$work/check.d"
    case " $pipe_sizes " in *" $size "*) case "$tool" in velmora-cli | age)
      rm -f "$work/piped"
      run "$tool" pipe-encrypt "$work/plain-$size" "$work/piped" ""
      run "$tool" decrypt "$work/piped" "$work/check" ""
      [ "$size" = empty ] && [ ! -e "$work/check" ] && : >"$work/check"
      cmp -s "$work/check" "$work/plain-$size" || { echo "$tool did not give back the piped $size plaintext" >&2; exit 1; }
      rm -f "$work/piped" "$work/check" ;;
    esac ;; esac
  done
done

# Rounds: every tool once per round, in an order that rotates, so drift hits all alike. Dirty pages are
# written back before each timed run, so no run pays for the one before, and each starts after the
# same warm-up write as bench/floors.sh's (as many bytes as the input, into an unnamed file gone before
# the run starts), so that none finds the page cache colder than another.
for ((r = 0; r < rounds; r++)); do
  for size in $sizes; do
    for ((i = 0; i < ${#tools[@]}; i++)); do
      tool=${tools[$(((i + r) % ${#tools[@]}))]}
      ops=(encrypt decrypt)
      case " $pipe_sizes " in *" $size "*) case "$tool" in velmora-cli | age) ops+=(pipe-encrypt) ;; esac ;; esac
      for op in "${ops[@]}"; do
        out="$work/out"
        in="$work/plain-$size"
        [ "$op" = decrypt ] && in="$work/sealed-$size.$tool"
        rm -rf "$out" "$out.d"
        sync
        "$VELMORA_BENCH_FLOOR" warm "$(bytes_of "$size")" "$work"
        run "$tool" "$op" "$in" "$out" "$size/$op/$tool"
        rm -rf "$out" "$out.d"
      done
    done
  done
  echo "round $((r + 1)) of $rounds done" >&2
done

echo
bench_machine
echo "velmora-cli $("$VELMORA_CLI" --version | cut -d' ' -f2); $(age --version 2>&1 | head -n1 | sed 's/^/age /');" \
  "$(gpg --version | head -n1); $("$sevenzip" 2>&1 | grep -m1 -o '7-Zip[^:]*[0-9.]*' | head -n1);" \
  "ccrypt $(ccrypt --version | head -n1 | grep -o '[0-9.]*' | head -n1); $(openssl version | cut -d' ' -f1-2)"
python3 "$helpers/report.py" "$results"
