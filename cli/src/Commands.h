#pragma once
// The three commands. Each checks everything it can before asking for the password and before the
// costly key derivation, so a call that must fail fails at once.

#include "CommandLine.h"

#include "platform/Encoding.h"
#include "platform/NativeFile.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::cli {

void RunEncrypt(const TCliOptions &Options);
void RunDecrypt(const TCliOptions &Options);
void RunVerify(const TCliOptions &Options);

// What one file's encryption or decryption asks of whoever runs it, in this order: the password, once
// everything that needs none has been checked; the progress after each chunk; the end of the key's use.
class TFileWorkEvents {
public:
    virtual ~TFileWorkEvents() = default;
    // Total: the bytes Progress counts to, TProgressLine::UnknownTotal for input without a size. The
    // bytes must stay as they are until KeyUsed.
    virtual const TBytes &Password(std::int64_t Total) = 0;
    // Bytes done of Total, and Percent as the library reported it (NoPercent when it counted bytes);
    // the key is derived before the first call.
    static constexpr double NoPercent = -1.0;
    virtual void Progress(std::int64_t Bytes, double Percent) = 0;
    virtual void KeyUsed() = 0;
};

// The input as it was read, for a caller that acts on it after the work.
struct TInputRead {
    std::optional<native::TFileIdentity> Identity;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
};

// One encryption or decryption from the name InputName to the name OutputName, as encrypt and decrypt
// do it: every check first, then the work into a temporary file that gets OutputName only once it is
// complete, authentic and on the disk. Raises what the commands raise; a cancel signal ends it with
// ECancelled and nothing left behind.
TInputRead TransformFile(const std::string &InputName, const std::string &OutputName, bool Encrypting,
                         bool Force, TFileWorkEvents &Events);

} // namespace velmora::cli
