/*
 * Keeps the addresses of live records in one set, filled by the constructor and emptied by the
 * destructor, so that a bare pointer can be tested without reading through it.
 */
#include "render/ReferenceRecord.h"

#include <unordered_set>

namespace Engine::Render {
namespace {

std::unordered_set<const void*>& Records() {
    static std::unordered_set<const void*> records;
    return records;
}

} // namespace

ReferenceRecord::ReferenceRecord(std::uint32_t recordKind) : kind(recordKind) {
    Records().insert(this);
}

ReferenceRecord::~ReferenceRecord() {
    Records().erase(this);
}

bool IsReferenceRecord(const void* address) {
    return address && Records().count(address) != 0;
}

} // namespace Engine::Render
