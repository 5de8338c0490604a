#!/usr/bin/env bash
# Checks that every program and shared library in the given files, folders or packages (.deb, .zip)
# carries the exploit mitigations the build gives it, and prints one line per binary.
#   ELF (Linux): hardening-check (devscripts) passes: PIE, stack protector, RELRO, immediate
#     binding; the code has the control-flow markers of -fcf-protection (endbr64) and the stack is not
#     executable. Fortified functions are shown, not demanded: a binary whose every copy has a length
#     the compiler cannot bound calls none, fortified or not (hardening-check says "only unprotected
#     functions"), so what proves _FORTIFY_SOURCE is the build's compile commands, below. Nor is the
#     CET marking demanded: Debian 12's C start files (crti.o, Scrt1.o) carry none, so no program linked
#     there gets it whatever its own code has.
#   A CMake build folder: every C and C++ compile in its compile_commands.json has the options.
#   PE (Windows): DllCharacteristics has DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT, and the file
#     has its base relocations (not stripped, the directory in the .reloc section): without them
#     Windows loads it at its fixed base whatever DYNAMIC_BASE says; a program or library of this
#     project that still has its symbols (the build's, not the stripped ones that ship) links the
#     stack protector's checks.
# Usage: packaging/check-hardening.sh PATH...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PATH..." >&2; exit 2; }
# The tools of one kind of binary are asked for only when one is found: a machine that builds for
# Linux alone has no MinGW binutils, and needs none to check what it built.
need() {
  local group=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      { echo "$tool is missing: run scripts/install-deps.sh $group" >&2; exit 1; }
  done
}
need packaging hardening-check readelf objdump python3 file

checked=0
failed=0
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT


check_elf() {
  local out
  # Static archives and relocatable objects are not run; what is run is an executable or a .so.
  readelf -h "$1" 2>/dev/null | grep -Eq 'Type:[[:space:]]+(EXEC|DYN)' || return 0
  checked=$((checked + 1))
  if ! out=$(hardening-check --nofortify --nocfprotection "$1" 2>&1); then
    fail "$1" "$(echo "$out" | grep -E ': no' | grep -v '(ignored)' | sed 's/^ *//' | paste -sd, -)"
    return
  fi
  if readelf -lW "$1" | grep -E 'GNU_STACK' | grep -q 'RWE'; then
    fail "$1" "executable stack"
    return
  fi
  if [ "$(objdump -d --no-show-raw-insn "$1" | grep -c endbr64)" -eq 0 ]; then
    fail "$1" "no -fcf-protection markers (endbr64)"
    return
  fi
  echo "ok   $1 (fortify: $(echo "$out" | sed -n 's/^ *Fortify Source functions: //p'))"
}

# Every compile of a build folder, by its compile_commands.json.
check_build() {
  local wanted=(-fstack-protector-strong)
  if grep -q 'mingw32' "$1/CMakeCache.txt"; then
    wanted+=(-D_FORTIFY_SOURCE=)
  else
    wanted+=(-D_FORTIFY_SOURCE= -fstack-clash-protection -fcf-protection)
  fi
  grep -q '^VELMORA_SANITIZE[A-Z_]*:BOOL=ON' "$1/CMakeCache.txt" && return 0 # no fortify there
  local commands option missing
  commands=$(python3 -c 'import json,sys; [print(c["command"]) for c in json.load(open(sys.argv[1]))
                                         if c["file"].endswith((".c", ".cpp"))]' "$1/compile_commands.json")
  [ -n "$commands" ] || { fail "$1" "no compile commands"; return; }
  for option in "${wanted[@]}"; do
    missing=$(grep -cvF -- "$option" <<<"$commands" || true)
    [ "$missing" -eq 0 ] || fail "$1" "$missing compiles without $option"
  done
  echo "ok   $1: $(wc -l <<<"$commands") compiles with ${wanted[*]}"
}

check_pe() {
  local flags
  need windows x86_64-w64-mingw32-objdump x86_64-w64-mingw32-nm
  checked=$((checked + 1))
  local headers
  headers=$(x86_64-w64-mingw32-objdump -p "$1")
  flags=$(sed -n '/^DllCharacteristics/,/^[^[:space:]]/p' <<<"$headers")
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -qw "$flag" <<<"$flags" || { fail "$1" "no $flag"; return; }
  done
  local relocations
  relocations=$(python3 "$(dirname "$0")/windows/pe-relocations.py" "$1") ||
    { fail "$1" "${relocations#*: }"; return; }
  local name
  name=$(basename "$1")
  case $name in
    *.exe | libvelmora*.dll)
      # Stripped (as shipped), a file lists only its imports: the check needs the build's copy.
      if x86_64-w64-mingw32-nm "$1" >"$scratch/symbols" 2>/dev/null && grep -qE ' [Tt] ' "$scratch/symbols" &&
        ! grep -qw __stack_chk_fail "$scratch/symbols"; then
        fail "$1" "no stack protector"
        return
      fi ;;
  esac
  echo "ok   $1 ($(grep -oE 'DllCharacteristics[[:space:]]+[0-9a-f]+' <<<"$flags" | awk '{print $2}'))"
}

paths=()
for path in "$@"; do
  case $path in *.deb | *.zip) path=$(realpath "$path") ;; esac
  case $path in
    *.deb) dest=$scratch/$(basename "$path"); dpkg-deb -x "$path" "$dest"; paths+=("$dest") ;;
    *.zip) dest=$scratch/$(basename "$path"); mkdir -p "$dest"; (cd "$dest" && cmake -E tar xf "$path")
           paths+=("$dest") ;;
    *) paths+=("$path")
       [ -f "$path/compile_commands.json" ] && check_build "$path" ;;
  esac
done

while IFS= read -r -d '' f; do
  case $(file -b "$f") in
    ELF*) check_elf "$f" ;;
    PE32+*) check_pe "$f" ;;
  esac
done < <(find "${paths[@]}" -name CMakeFiles -prune -o -type f \( -perm -u+x -o -name '*.so*' -o -name '*.dll' -o -name '*.exe' \) \
           -print0 | sort -z)

[ "$checked" -gt 0 ] || { echo "no program or shared library found in $*"; exit 1; }
if [ "$failed" -gt 0 ]; then
  echo "$failed of $checked binaries lack a mitigation"
  exit 1
fi
echo "all $checked binaries hardened"
