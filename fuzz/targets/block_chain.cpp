// Block chains: the scan, the decode into a new buffer and the decode in place must agree on every
// chain.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "archive/BlockChain.h"

using namespace vur::Archive;
using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(block_chain) {
    const std::span<const std::uint8_t> chain(bytes, size);
    const BlockChainScan scan = ScanBlockChain(chain.data(), chain.size());

    std::vector<std::uint8_t> decoded;
    const bool ok = DecompressBlockChain(chain.data(), chain.size(), decoded);
    Check(ok || decoded.empty(), "a failed decode leaves no output");
    Check(!ok || (scan.valid && decoded.size() == scan.totalRawSize), "a decoded chain has its scanned size");

    std::vector<std::uint8_t> buffer(chain.begin(), chain.end());
    const bool inPlace = DecompressBlockChainInPlace(buffer);
    Check(inPlace == ok, "the decode in place succeeds exactly when the decode does");
    Check(inPlace ? buffer == decoded : buffer.empty(), "the decode in place gives the same bytes");
    return 0;
}
