/*
 * Hands out draw records and takes them back, reusing the record objects and their vertex storage;
 * a record counts as used only after Append.
 */
#include "render/dx9/recorded/DrawRecords.h"

#include <utility>

namespace Engine::Render::DX9 {

LightingDrawRecord* DrawRecordPool::Acquire() {
    if (disabled)
        return nullptr;
    if (inUse >= records.size())
        records.push_back(std::make_unique<LightingDrawRecord>());
    LightingDrawRecord& record = *records[inUse];
    // Moved out first, since resetting the record would discard the storage; clear keeps the
    // capacity.
    std::vector<BatchVertex> vertices = std::move(record.vertices);
    vertices.clear();
    record = LightingDrawRecord{};
    record.vertices = std::move(vertices);
    return &record;
}

void DrawRecordPool::Recycle() {
    for (std::uint64_t i = 0; i < inUse && i < records.size(); ++i)
        records[i]->vertices.clear();
    inUse = 0;
}

void DrawRecordPool::Reset() {
    Recycle();
    disabled = false;
    records.clear();
}

} // namespace Engine::Render::DX9
