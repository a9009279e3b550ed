/*
 * Chooses a checksum method from the processor's features on the first call, keeps it for later
 * calls, and starts each buffer afresh from 0xFFFFFFFF.
 */
#include "profiles/Crc32.h"

#include "profiles/Crc32Methods.h"

namespace Engine::Saves {
namespace {

using Method = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

Method ChooseMethod() {
    return Crc32Methods::FoldingSupported() ? &Crc32Methods::Folding : &Crc32Methods::Tables;
}

} // namespace

std::uint32_t Crc32(const void* data, std::size_t length) {
    static const Method method = ChooseMethod();
    return method(0xFFFFFFFFu, static_cast<const std::uint8_t*>(data), length);
}

} // namespace Engine::Saves
