// A fuzz program's own assertion: a broken invariant is reported like a sanitizer finding, so that
// libFuzzer keeps the input that shows it.
#pragma once
#include <cstdio>
#include <cstdlib>

namespace Karnwick::Fuzz {

inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace Karnwick::Fuzz
