// Deterministic data for the benchmarks: text-like, binary-like and random bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Karnwick::Bench {

inline std::uint32_t NextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

inline void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::vector<std::uint8_t> TextLike(std::size_t n, std::uint32_t seed) {
    static constexpr std::string_view words[] = {
        "the ",     "archive ", "world ",  "object ", "script ", "of ",   "and ", "a ",
        "texture ", "block ",   "stream ", "loader ", "key ",    "pack ", "\n",   "river ",
        "tower ",   "lantern ", "shadow ", "gate ",   "stone ",  "= 0x",  "; ",   "return ",
    };
    std::vector<std::uint8_t> out;
    out.reserve(n + 16);
    std::uint32_t state = seed;
    while (out.size() < n) {
        const std::string_view word = words[NextRandom(state) % std::size(words)];
        out.insert(out.end(), word.begin(), word.end());
        if (NextRandom(state) % 7 == 0)
            out.push_back(static_cast<std::uint8_t>('0' + NextRandom(state) % 10));
    }
    out.resize(n);
    return out;
}

inline std::vector<std::uint8_t> BinaryLike(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> out;
    out.reserve(n + 64);
    std::uint32_t state = seed;
    std::uint32_t counter = 0;
    while (out.size() < n) {
        AppendU32(out, 0x0FF7C0DE);
        AppendU32(out, counter++);
        const std::uint32_t fields = 2 + NextRandom(state) % 6;
        for (std::uint32_t i = 0; i < fields; ++i) {
            switch (NextRandom(state) % 4) {
            case 0:
                AppendU32(out, NextRandom(state) % 256);
                break;
            case 1:
                AppendU32(out, 0x3F800000u + (NextRandom(state) % 64) * 0x10000u);
                break;
            case 2:
                AppendU32(out, 0);
                break;
            default:
                AppendU32(out, NextRandom(state));
                break;
            }
        }
    }
    out.resize(n);
    return out;
}

inline std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> out(n);
    std::uint32_t state = seed ^ 0x9E3779B9u;
    for (auto& b : out)
        b = static_cast<std::uint8_t>(NextRandom(state) >> 4);
    return out;
}

} // namespace Karnwick::Bench
