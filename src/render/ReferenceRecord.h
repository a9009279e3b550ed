// Reference records: the resources that an object's visual names for its scripts. A record has a kind;
// kind 4 lists further records, kind 5 holds a selection value and 120-byte elements. What the other
// kinds hold belongs to the visual loader, which is not built yet.
//
// Every record is known to a registry for its lifetime, so that a loaded object of a resource key is taken
// for a reference record only when it is one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Render {

inline constexpr std::uint32_t ReferenceListKind = 4;
inline constexpr std::uint32_t ReferenceElementsKind = 5;

struct ReferenceRecord {
    explicit ReferenceRecord(std::uint32_t kind);
    ~ReferenceRecord();
    ReferenceRecord(const ReferenceRecord&) = delete;
    ReferenceRecord& operator=(const ReferenceRecord&) = delete;

    std::uint32_t kind;
    std::vector<ReferenceRecord*> list;                  // kind 4
    std::uint32_t selection = 0;                         // kind 5
    std::vector<std::array<std::uint8_t, 120>> elements; // kind 5
};

// Whether the address is a live reference record.
bool IsReferenceRecord(const void* address);

} // namespace Engine::Render
