#include "archive/Lzo1x.h"

#include <cstring>
#include <limits>

namespace vur::Archive {
namespace {

// Distances of the match kinds.
constexpr std::size_t ShortDistanceMax = 0x0800;  // two-byte matches after literal runs, M2
constexpr std::size_t MediumDistanceMax = 0x4000; // M3
constexpr std::size_t FarDistanceMax = 0xBFFF;    // M4
constexpr std::size_t ShortMatchMaxLength = 8;    // M2
constexpr std::size_t FarMatchShortLength = 9;    // M4 lengths coded in the marker
constexpr std::uint8_t MediumMarker = 0x20;
constexpr std::uint8_t FarMarker = 0x10;

inline std::size_t Le16(const std::uint8_t* p) {
    return static_cast<std::size_t>(p[0] | p[1] << 8);
}

// Reads the zero bytes and the final byte of an extended length. Returns false when the input runs out
// or the length would not fit.
inline bool ReadExtendedLength(const std::uint8_t*& ip, const std::uint8_t* ipEnd, std::size_t base,
                               std::size_t& length) {
    const std::uint8_t* start = ip;
    while (ip < ipEnd && *ip == 0)
        ++ip;
    if (ip >= ipEnd)
        return false;
    const auto zeros = static_cast<std::size_t>(ip - start);
    if (zeros > std::numeric_limits<std::size_t>::max() / 512)
        return false;
    length = base + zeros * 255 + *ip++;
    return true;
}

// Copies a literal run of length bytes, sixteen at a time when both buffers have room past its end.
inline bool CopyLiterals(std::uint8_t*& op, const std::uint8_t*& ip, std::uint8_t* opEnd,
                         const std::uint8_t* ipEnd, std::size_t length) {
    const auto outLeft = static_cast<std::size_t>(opEnd - op);
    const auto inLeft = static_cast<std::size_t>(ipEnd - ip);
    if (length > outLeft || length > inLeft)
        return false;
    if (outLeft - length >= 16 && inLeft - length >= 16) {
        std::uint8_t* d = op;
        const std::uint8_t* s = ip;
        std::uint8_t* const end = op + length;
        do {
            std::memcpy(d, s, 16);
            d += 16;
            s += 16;
        } while (d < end);
    } else {
        std::memcpy(op, ip, length);
    }
    op += length;
    ip += length;
    return true;
}

// Copies the 1 to 3 literals after a match; at least one input byte must remain for the next instruction.
inline bool CopyShortLiterals(std::uint8_t*& op, const std::uint8_t*& ip, std::uint8_t* opEnd,
                              const std::uint8_t* ipEnd, std::size_t count) {
    const auto outLeft = static_cast<std::size_t>(opEnd - op);
    const auto inLeft = static_cast<std::size_t>(ipEnd - ip);
    if (count > outLeft || count >= inLeft)
        return false;
    if (outLeft >= 4 && inLeft >= 4) {
        std::memcpy(op, ip, 4);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            op[i] = ip[i];
    }
    op += count;
    ip += count;
    return true;
}

// Copies a match of length bytes from distance bytes back; the source must lie inside the output.
inline bool CopyMatch(std::uint8_t*& op, const std::uint8_t* output, std::uint8_t* opEnd,
                      std::size_t distance, std::size_t length) {
    if (distance > static_cast<std::size_t>(op - output) || length > static_cast<std::size_t>(opEnd - op))
        return false;
    const std::uint8_t* source = op - distance;
    if (distance >= 8 && static_cast<std::size_t>(opEnd - op) - length >= 8) {
        // Eight bytes at a time; every chunk reads bytes that are already final.
        std::uint8_t* d = op;
        std::uint8_t* const end = op + length;
        do {
            std::memcpy(d, source, 8);
            d += 8;
            source += 8;
        } while (d < end);
    } else if (distance == 1) {
        std::memset(op, *source, length);
    } else {
        for (std::size_t i = 0; i < length; ++i)
            op[i] = source[i];
    }
    op += length;
    return true;
}

} // namespace

Lzo1xResult Lzo1xDecompress(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                            std::size_t capacity) {
    if (input == nullptr || inputLength == 0 || (output == nullptr && capacity != 0))
        return {};

    const std::uint8_t* ip = input;
    const std::uint8_t* const ipEnd = input + inputLength;
    std::uint8_t* op = output;
    std::uint8_t* const opEnd = output + capacity;
    std::size_t t = 0;
    std::size_t length = 0;
    std::size_t distance = 0;

    // A first byte above 17 is a literal run of (byte - 17) bytes.
    if (*ip > 17) {
        t = static_cast<std::size_t>(*ip++) - 17;
        if (t < 4)
            goto trailing_literals;
        length = t;
        goto literal_copy;
    }

next_instruction:
    if (ip >= ipEnd)
        return {};
    t = *ip++;
    if (t >= 16)
        goto match;
    // A literal run of t + 3 bytes, or 18 + the extended length when t is 0.
    if (t == 0) {
        if (!ReadExtendedLength(ip, ipEnd, 15, t))
            return {};
    }
    length = t + 3;

literal_copy:
    if (!CopyLiterals(op, ip, opEnd, ipEnd, length))
        return {};

    // After a literal run, an instruction below 16 is a three-byte match beyond the short distances.
    if (ip >= ipEnd)
        return {};
    t = *ip++;
    if (t >= 16)
        goto match;
    if (ip >= ipEnd)
        return {};
    distance = 1 + ShortDistanceMax + (t >> 2) + (static_cast<std::size_t>(*ip++) << 2);
    length = 3;
    goto match_copy;

match:
    if (t >= 64) {
        // M2: length 3 to 8, distance up to 2048.
        if (ip >= ipEnd)
            return {};
        distance = 1 + ((t >> 2) & 7) + (static_cast<std::size_t>(*ip++) << 3);
        length = (t >> 5) + 1;
    } else if (t >= 32) {
        // M3: distance up to 16384.
        length = t & 31;
        if (length == 0 && !ReadExtendedLength(ip, ipEnd, 31, length))
            return {};
        length += 2;
        if (ipEnd - ip < 2)
            return {};
        distance = 1 + (Le16(ip) >> 2);
        ip += 2;
    } else if (t >= 16) {
        // M4: distance 16385 to 49151; distance 16384 is the end-of-stream marker.
        length = t & 7;
        if (length == 0 && !ReadExtendedLength(ip, ipEnd, 7, length))
            return {};
        length += 2;
        if (ipEnd - ip < 2)
            return {};
        distance = ((t & 8) << 11) + (Le16(ip) >> 2);
        ip += 2;
        if (distance == 0)
            goto end_of_stream;
        distance += MediumDistanceMax;
    } else {
        // After a match or its trailing literals: a two-byte match, distance up to 1024.
        if (ip >= ipEnd)
            return {};
        distance = 1 + (t >> 2) + (static_cast<std::size_t>(*ip++) << 2);
        length = 2;
    }

match_copy:
    if (!CopyMatch(op, output, opEnd, distance, length))
        return {};

    // The low two bits of the instruction's second-last byte give 0 to 3 literals that follow the match.
    t = ip[-2] & 3u;
    if (t == 0)
        goto next_instruction;

trailing_literals:
    // The literals and the next instruction.
    if (!CopyShortLiterals(op, ip, opEnd, ipEnd, t))
        return {};
    t = *ip++;
    goto match;

end_of_stream:
    if (ip != ipEnd)
        return {};
    return {static_cast<std::size_t>(op - output), true};
}

Lzo1xCompressResult Lzo1xCompress(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                                  Lzo1xDictionary& dictionary) {
    if (input == nullptr || output == nullptr || inputLength < Lzo1xCompressMinimumInput)
        return {inputLength, 0};
    const std::uint8_t* const inEnd = input + inputLength;
    // Matching stops this far before the end so that the match test may read nine bytes ahead.
    const std::uint8_t* const ipEnd = inEnd - (ShortMatchMaxLength + 5);
    const std::uint8_t* ip = input + 4;
    const std::uint8_t* literalStart = input;
    std::uint8_t* op = output;

    const auto primaryIndex = [](const std::uint8_t* p) {
        const std::uint32_t mixed =
            ((((static_cast<std::uint32_t>(p[3]) << 5) ^ p[2]) << 5 ^ p[1]) << 6) ^ p[0];
        return static_cast<std::size_t>(((0x21u * mixed) >> 5) & (Lzo1xDictionaryEntries - 1));
    };
    // The candidate at a dictionary slot, with its distance; null when the slot does not point inside
    // the input before ip within the largest distance.
    const auto candidate = [&](std::size_t index, std::size_t& distance) -> const std::uint8_t* {
        const std::size_t offset = dictionary[index];
        const auto position = static_cast<std::size_t>(ip - input);
        if (offset >= position)
            return nullptr;
        distance = position - offset;
        return distance <= FarDistanceMax ? input + offset : nullptr;
    };

    while (ip < ipEnd) {
        std::size_t index = primaryIndex(ip);
        std::size_t distance = 0;
        const std::uint8_t* m = candidate(index, distance);
        bool found = false;
        if (m != nullptr) {
            if (distance > ShortDistanceMax && m[3] != ip[3]) {
                // The second probe.
                index = (index & 0x7FF) ^ 0x201F;
                m = candidate(index, distance);
            }
            found = m != nullptr && (distance <= ShortDistanceMax || m[3] == ip[3]) && m[0] == ip[0] &&
                    m[1] == ip[1] && m[2] == ip[2];
        }
        dictionary[index] = static_cast<std::uint32_t>(ip - input);
        if (!found) {
            ++ip;
            continue;
        }

        // The pending literal run.
        if (ip > literalStart) {
            std::size_t run = static_cast<std::size_t>(ip - literalStart);
            if (run <= 3) {
                op[-2] |= static_cast<std::uint8_t>(run);
            } else if (run <= 18) {
                *op++ = static_cast<std::uint8_t>(run - 3);
            } else {
                std::size_t rest = run - 18;
                *op++ = 0;
                while (rest > 255) {
                    rest -= 255;
                    *op++ = 0;
                }
                *op++ = static_cast<std::uint8_t>(rest);
            }
            std::memcpy(op, literalStart, run);
            op += run;
            literalStart = ip;
        }

        // The match: three bytes are known to match; test up to nine, then extend.
        std::size_t length = 3;
        while (length <= ShortMatchMaxLength && m[length] == ip[length])
            ++length;
        if (length <= ShortMatchMaxLength) {
            ip += length;
            if (distance <= ShortDistanceMax) {
                const std::size_t d = distance - 1;
                *op++ = static_cast<std::uint8_t>(((length - 1) << 5) | ((d & 7) << 2));
                *op++ = static_cast<std::uint8_t>(d >> 3);
                literalStart = ip;
                continue;
            }
            if (distance <= MediumDistanceMax) {
                distance -= 1;
                *op++ = static_cast<std::uint8_t>(MediumMarker | (length - 2));
            } else {
                distance -= MediumDistanceMax;
                *op++ = static_cast<std::uint8_t>(FarMarker | ((distance & 0x4000) >> 11) | (length - 2));
            }
        } else {
            const std::uint8_t* mp = m + length;
            ip += length;
            while (ip < inEnd && *mp == *ip) {
                ++mp;
                ++ip;
            }
            length = static_cast<std::size_t>(ip - literalStart);
            std::size_t extra = 0;
            bool extended = false;
            if (distance <= MediumDistanceMax) {
                distance -= 1;
                if (length <= 33) {
                    *op++ = static_cast<std::uint8_t>(MediumMarker | (length - 2));
                } else {
                    *op++ = MediumMarker;
                    extra = length - 33;
                    extended = true;
                }
            } else {
                distance -= MediumDistanceMax;
                const auto high = static_cast<std::uint8_t>((distance & 0x4000) >> 11);
                if (length <= FarMatchShortLength) {
                    *op++ = static_cast<std::uint8_t>(FarMarker | high | (length - 2));
                } else {
                    *op++ = static_cast<std::uint8_t>(FarMarker | high);
                    extra = length - FarMatchShortLength;
                    extended = true;
                }
            }
            if (extended) {
                while (extra > 255) {
                    extra -= 255;
                    *op++ = 0;
                }
                *op++ = static_cast<std::uint8_t>(extra);
            }
        }
        *op++ = static_cast<std::uint8_t>((distance & 63) << 2);
        *op++ = static_cast<std::uint8_t>(distance >> 6);
        literalStart = ip;
    }

    return {static_cast<std::size_t>(inEnd - literalStart), static_cast<std::size_t>(op - output)};
}

std::size_t Lzo1xCompressStream(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                                Lzo1xDictionary& dictionary) {
    std::size_t op = 0;
    std::size_t trailing = inputLength;
    if (inputLength >= Lzo1xCompressMinimumInput) {
        const Lzo1xCompressResult core = Lzo1xCompress(input, inputLength, output, dictionary);
        op = core.written;
        trailing = core.trailing;
    }
    if (trailing > 0) {
        // A first literal run of up to 238 bytes is its own instruction; 1 to 3 literals after a match
        // ride in the match's last byte; longer runs take a length instruction.
        if (op == 0 && trailing <= 238) {
            output[op++] = static_cast<std::uint8_t>(17 + trailing);
        } else if (trailing <= 3) {
            output[op - 2] |= static_cast<std::uint8_t>(trailing);
        } else if (trailing <= 18) {
            output[op++] = static_cast<std::uint8_t>(trailing - 3);
        } else {
            std::size_t rest = trailing - 18;
            output[op++] = 0;
            while (rest > 255) {
                rest -= 255;
                output[op++] = 0;
            }
            output[op++] = static_cast<std::uint8_t>(rest);
        }
        std::memcpy(output + op, input + inputLength - trailing, trailing);
        op += trailing;
    }
    output[op++] = 0x11;
    output[op++] = 0;
    output[op++] = 0;
    return op;
}

} // namespace vur::Archive
