// Links the library as the programs do, without OpenSSL, and round-trips a text through the run-time
// binding.

#include "OpenSSL3EncryptAES256.h"

#include "platform/Exceptions.h"

#include <cstdio>
#include <cstring>

// The exit status is the verdict: 0 when the text survives, 1 with a line on stderr for a wrong
// container, a changed text or an exception.
int main() {
    using namespace velmora;
    try {
        TMemoryStream Plain, Container;
        const char Text[] = "run-time binding probe";
        // sizeof counts the terminating zero, so 23 bytes go in.
        Plain.WriteBuffer(Text, sizeof Text);
        Plain.SetPosition(0);
        const TBytes Password{'p', 'r', 'o', 'b', 'e'};
        EncryptAES256Stream(Password, &Plain, &Container);
        // 23 bytes of text give a container of 75. The size is compared first, so memcmp has its 8
        // bytes to read.
        if (Container.Size() != static_cast<std::int64_t>(sizeof Text) + 52 ||
            std::memcmp(Container.Memory(), "KVOGCM01", 8) != 0) {
            std::fputs("unexpected container\n", stderr);
            return 1;
        }
        TMemoryStream Back;
        Container.SetPosition(0);
        DecryptAES256Stream(Password, &Container, &Back);
        // Again size before content, which keeps memcmp inside Back.
        if (Back.Size() != static_cast<std::int64_t>(sizeof Text) ||
            std::memcmp(Back.Memory(), Text, sizeof Text) != 0) {
            std::fputs("round trip changed the text\n", stderr);
            return 1;
        }
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }
    return 0;
}
