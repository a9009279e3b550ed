// A fuzz program's own assertion: a broken invariant is reported like a sanitizer finding, so that
// libFuzzer keeps the input that shows it.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace Karnwick::Fuzz {

inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Whether an error's message is one of the reader's own.
inline bool IsOneOf(std::string_view message, std::span<const std::string_view> known) {
    return std::find(known.begin(), known.end(), message) != known.end();
}

} // namespace Karnwick::Fuzz
