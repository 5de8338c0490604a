#include "Container.h"

#include "CliError.h"

#include <algorithm>
#include <cstring>

namespace velmora::cli {

void CheckContainer(TStream &Input, std::int64_t Start) {
    static constexpr char Magic[8] = {'K', 'V', 'O', 'G', 'C', 'M', '0', '1'};
    const std::int64_t Size = Input.Size() - Start;
    const std::int64_t Count = std::min<std::int64_t>(Size, sizeof Magic);
    char Head[sizeof Magic] = {};
    Input.SetPosition(Start);
    Input.ReadBuffer(Head, Count);
    Input.SetPosition(Start);
    // The magic first, as the library does; a shorter file whose bytes agree so far is truncated.
    if (std::memcmp(Head, Magic, static_cast<std::size_t>(Count)) != 0)
        throw ECliError(ExitNotContainer, "Invalid AES-256-GCM file format.");
    if (Size < ContainerOverhead)
        throw ECliError(ExitNotContainer, "Encrypted stream is truncated.");
    if (Size - ContainerOverhead > MaxPlaintextSize)
        throw ECliError(ExitNotContainer, "Encrypted stream is too large for AES-256-GCM.");
}

} // namespace velmora::cli
