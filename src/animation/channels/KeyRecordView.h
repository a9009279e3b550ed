// Reading a key's record: every read is checked against the record's length, so that a part the record's
// flags announce but its bytes lack reads as absent instead of past the record.
#pragma once

#include "animation/channels/ChannelSet.h"

#include <cstdint>
#include <cstring>

namespace Engine::Animation {

// Whether the key's record pointer is a tag (an event sub-kind) rather than an address.
inline bool IsTaggedRecord(const KeyRecord& key) {
    return (reinterpret_cast<std::uintptr_t>(key.record) & 1) != 0;
}

struct RecordView {
    const std::uint8_t* data = nullptr;
    std::uint64_t length = 0;

    // The bytes [offset, offset + bytes) when the record holds them, else null.
    const std::uint8_t* At(std::uint64_t offset, std::uint64_t bytes) const {
        if (!data || offset > length || bytes > length - offset)
            return nullptr;
        return data + offset;
    }
    bool Has(std::uint64_t offset, std::uint64_t bytes) const { return At(offset, bytes) != nullptr; }
    template <class T> bool Read(std::uint64_t offset, T& out) const {
        const std::uint8_t* at = At(offset, sizeof(T));
        if (!at)
            return false;
        std::memcpy(&out, at, sizeof(T));
        return true;
    }
};

// The key's record, empty for a key without one or with a tagged pointer.
inline RecordView ViewOf(const KeyRecord& key) {
    if (!key.record || IsTaggedRecord(key))
        return {};
    return {key.record, key.recordLength};
}

} // namespace Engine::Animation
