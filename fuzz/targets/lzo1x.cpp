// LZO1X: the decompressor over any stream and any output capacity, and the compressor's streams
// decompressed back to their input.
#include "archive/Lzo1x.h"
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace vur::Archive;
using Karnwick::Fuzz::Check;

namespace {

constexpr std::size_t Capacities[] = {0, 1, 15, 256, 4096, 0x10000, 0x20000};

// A buffer of exactly n bytes, so that AddressSanitizer sees the first byte past its end.
std::unique_ptr<std::uint8_t[]> Exact(std::size_t n) {
    return std::unique_ptr<std::uint8_t[]>(n ? new std::uint8_t[n] : nullptr);
}

} // namespace

KARNWICK_FUZZ_READER(lzo1x) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const std::size_t capacity = Capacities[input.choice % std::size(Capacities)];

    auto output = Exact(capacity);
    const Lzo1xResult result = Lzo1xDecompress(input.data.data(), input.data.size(), output.get(), capacity);
    Check(result.length <= capacity, "decompressed length within the capacity");
    if (result.ok) {
        // The same stream into exactly its length gives the same bytes.
        auto exact = Exact(result.length);
        const Lzo1xResult again =
            Lzo1xDecompress(input.data.data(), input.data.size(), exact.get(), result.length);
        Check(again.ok && again.length == result.length, "a stream decodes into exactly its length");
        Check(result.length == 0 || std::memcmp(exact.get(), output.get(), result.length) == 0,
              "a stream decodes to the same bytes whatever the capacity");
    }

    // Round trip: the compressor's stream of the input decodes back to the input.
    static Lzo1xDictionary dictionary;
    const std::size_t n = std::min<std::size_t>(input.data.size(), 0x20000);
    auto stream = Exact(Lzo1xCompressBound(n));
    const std::size_t streamLength = Lzo1xCompressStream(input.data.data(), n, stream.get(), dictionary);
    Check(streamLength <= Lzo1xCompressBound(n), "compressed stream within its bound");
    auto decoded = Exact(n);
    const Lzo1xResult back = Lzo1xDecompress(stream.get(), streamLength, decoded.get(), n);
    Check(back.ok && back.length == n, "a compressed stream decodes");
    Check(n == 0 || std::memcmp(decoded.get(), input.data.data(), n) == 0,
          "a compressed stream decodes to its input");
    return 0;
}
