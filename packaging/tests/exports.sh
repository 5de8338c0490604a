#!/usr/bin/env bash
# The shared library: SONAME with the major version, libcrypto not linked, and no symbol visible
# beyond the public interface (the operations, the container's values and checks, and the run-time
# types they take).
#   exports.sh LIBRARY MAJOR
set -euo pipefail
library=$1 major=$2
failed=0
soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "libvelmora-crypto.so.$major" ] || { echo "FAIL: SONAME is '$soname'"; failed=1; }
if objdump -p "$library" | awk '$1 == "NEEDED"' | grep -i libcrypto; then
    echo "FAIL: libcrypto is linked; it must be loaded at run time"; failed=1
fi
exported=$(nm -D --defined-only --demangle "$library" | awk '{ $1 = ""; $2 = ""; print substr($0, 3) }')
# What callers need must be there...
for wanted in 'velmora::EncryptAES256Stream(' 'velmora::DecryptAES256Stream(' \
    'velmora::EncryptAES256String(' 'velmora::DecryptAES256String(' 'velmora::TFileStream::TFileStream(' \
    'velmora::TEncoding::UTF8()' 'typeinfo for velmora::EStreamError' \
    'velmora::CheckAES256ContainerHead(' 'velmora::ExamineAES256ContainerHead(' \
    'typeinfo for velmora::EAuthenticationError' 'typeinfo for velmora::ENotAContainerError' \
    'typeinfo for velmora::ETruncatedContainerError' 'typeinfo for velmora::EDecryptionError' \
    'typeinfo for velmora::EShortContainerError' 'typeinfo for velmora::EUncuttableOutputError' \
    'velmora::CheckAES256PlaintextSize(' 'velmora::GetAES256ContainerMagic()' \
    'velmora::GetAES256ContainerMagicSize()' 'velmora::GetAES256ContainerSaltSize()' \
    'velmora::GetAES256ContainerIVSize()' 'velmora::GetAES256ContainerHeaderSize()' \
    'velmora::GetAES256ContainerTagSize()' 'velmora::GetAES256ContainerOverhead()' \
    'velmora::GetAES256ContainerMaxPlaintextSize()' 'velmora::GetAES256ContainerIterations()' \
    'velmora::GetAES256ContainerKeySize()'; do
    grep -qF "$wanted" <<<"$exported" || { echo "FAIL: $wanted is not exported"; failed=1; }
done
# ...and nothing of the binding, the key derivation, the header's reading and writing or the loader seam.
for hidden in LoadLibCrypto UnloadLibCrypto DeriveKey GetRandomBytes WipeBuffer LibCryptoHandle \
    NewContainerHeader WriteContainerHeader ReadContainerHeader RaiseForContainerHead RaiseTruncatedContainer \
    RaiseContainerTooLarge RaisePlaintextTooLarge \
    'velmora::LibCrypto::' SetLibraryLoader CurrentLibraryLoader EncryptChunks CipherChunks; do
    if grep -F "$hidden" <<<"$exported"; then echo "FAIL: $hidden is exported"; failed=1; fi
done
[ $failed -eq 0 ] && echo "ok: $(wc -l <<<"$exported") symbols exported, none internal"
exit $failed
