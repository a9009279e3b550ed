// The readers of the fuzz program. Each file of fuzz/targets/ defines one, named as the file:
//
//   KARNWICK_FUZZ_READER(texture) {   // bytes, size: the input
//       ...
//       return 0;
//   }
//
// The program (karnwick_fuzz) is run under the name fuzz_<reader>, one link per reader, and fuzzes the
// reader of its name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Karnwick::Fuzz {

using ReaderFunction = int (*)(const std::uint8_t* bytes, std::size_t size);

// Every reader by name.
std::map<std::string, ReaderFunction>& Readers();

inline bool RegisterReader(const char* name, ReaderFunction function) {
    return Readers().emplace(name, function).second;
}

} // namespace Karnwick::Fuzz

#define KARNWICK_FUZZ_READER(name)                                                                           \
    static int FuzzReader_##name(const std::uint8_t* bytes, std::size_t size);                               \
    [[maybe_unused]] static const bool fuzzReaderRegistered_##name =                                         \
        ::Karnwick::Fuzz::RegisterReader(#name, FuzzReader_##name);                                          \
    static int FuzzReader_##name(const std::uint8_t* bytes, std::size_t size)
