#pragma once
// Which file a name or an open file is, whatever the name: two files are the same when their
// identities are equal.

#include <cstdint>

namespace velmora::cli {

struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    friend bool operator==(const TFileIdentity &, const TFileIdentity &) = default;
};

} // namespace velmora::cli
