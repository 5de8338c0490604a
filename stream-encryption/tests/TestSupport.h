#pragma once
// Small helpers shared by the library's tests.

#include "OpenSSL3EncryptAES256.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace velmora::testing {

// Runs Action and expects it to raise exactly the class E (not a subclass) with Message. Messages of
// the library never hold a password, so printing them is safe.
template <class E>
::testing::AssertionResult RaisesExactly(const std::function<void()> &Action, const std::string &Message) {
    try {
        Action();
    } catch (const Exception &Error) {
        if (typeid(Error) != typeid(E))
            return ::testing::AssertionFailure() << "raised " << typeid(Error).name() << " (\""
                                                 << Error.what() << "\") instead of " << typeid(E).name();
        if (Error.what() != Message)
            return ::testing::AssertionFailure()
                   << "message \"" << Error.what() << "\", expected \"" << Message << "\"";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "nothing was raised";
}

// Records progress reports; can abort at the N-th report or raise from it.
struct TProgressLog {
    std::vector<double> Values;
    int AbortAt = 0; // 1-based report that sets Abort; 0: never
    int RaiseAt = 0; // 1-based report that raises; 0: never

    TAES256ProgressEvent Event() {
        return [this](double Progress, bool &Abort) {
            EXPECT_FALSE(Abort) << "Abort must come in false";
            Values.push_back(Progress);
            const int Count = static_cast<int>(Values.size());
            if (Count == RaiseAt)
                throw Exception("Progress handler failed.");
            if (Count == AbortAt)
                Abort = true;
        };
    }
};

inline TBytes Password(const char *Text) {
    return TBytes(Text, Text + std::char_traits<char>::length(Text));
}

} // namespace velmora::testing
