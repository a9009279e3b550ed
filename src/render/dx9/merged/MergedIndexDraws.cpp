/*
 * Joins several index ranges over the same vertices into one indexed draw. Draw checks the ranges,
 * looks up a stored set by the address of the first range's indices, and compares the contents; an
 * unchanged set is drawn from its existing buffer, a changed one is stored and uploaded first. An
 * entry's valid flag ties its copied indices to its buffer and is set last, after a successful
 * upload. Clear releases the buffers and leaves Draw declining until a device and primitive limit
 * are set again. ApplyDepthPassState separately sets the render states of a depth pass.
 */
#include "render/dx9/merged/MergedIndexDraws.h"

#include "render/dx9/device/DeviceState.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::DX9 {

namespace {

// The stored set is the given one: the same ranges with the same indices.
bool SameRanges(const MergedIndexDraws::Entry& entry, const MergedIndexRange* ranges, std::uint32_t count) {
    if (!entry.valid || entry.ranges.size() != count)
        return false;
    // Position in the entry's concatenated indices. The triangle counts are compared before the
    // memcmp, so it stays inside the stored array.
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const MergedIndexDraws::StoredRange& stored = entry.ranges[i];
        const MergedIndexRange& range = ranges[i];
        if (stored.triangles != range.triangles || stored.lowestVertex != range.lowestVertex ||
            stored.vertexCount != range.vertexCount)
            return false;
        const std::size_t n = 3 * std::size_t{range.triangles};
        if (std::memcmp(entry.indices.data() + at, range.indices, n * sizeof(std::uint16_t)) != 0)
            return false;
        at += n;
    }
    return true;
}

// Stores the concatenated indices and the range list; false when an index lies outside its range's span.
bool StoreRanges(MergedIndexDraws::Entry& entry, const MergedIndexRange* ranges, std::uint32_t count) {
    // All ranges are checked before anything is cleared, so a refused set leaves the entry's
    // earlier contents and buffer usable. The check matters because Draw tells Direct3D which
    // vertex span the indices stay within.
    for (std::uint32_t i = 0; i < count; ++i) {
        const MergedIndexRange& range = ranges[i];
        // Can't wrap, since Draw has already held the range's end to the vertex limit.
        const std::uint32_t end = range.lowestVertex + range.vertexCount;
        for (std::uint32_t k = 0; k < 3 * range.triangles; ++k)
            if (range.indices[k] < range.lowestVertex || range.indices[k] >= end)
                return false;
    }
    // From here until UploadIndices succeeds the buffer no longer matches the stored indices;
    // should the upload fail, the next Draw stores and uploads again.
    entry.valid = false;
    entry.indices.clear();
    entry.ranges.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        const MergedIndexRange& range = ranges[i];
        entry.indices.insert(entry.indices.end(), range.indices, range.indices + 3 * range.triangles);
        entry.ranges.push_back({range.triangles, range.lowestVertex, range.vertexCount});
    }
    return true;
}

void ReleaseEntryBuffer(MergedIndexDraws::Entry& entry) {
    if (entry.buffer)
        entry.buffer->Release();
    entry.buffer = nullptr;
    // Capacity goes back to 0 along with the buffer, so the next upload starts from the size it
    // needs.
    entry.capacity = 0;
}

// The entry's buffer holds its indices: grown when too small, written with a discarding lock.
bool UploadIndices(IDirect3DDevice9* device, MergedIndexDraws::Entry& entry) {
    const auto needed = static_cast<std::uint32_t>(entry.indices.size() * sizeof(std::uint16_t));
    if (entry.capacity < needed || !entry.buffer) {
        // Doubles up to MaxIndexBytes but takes at least what is needed: with 600 bytes and 700
        // needed it asks for 1200 if the maximum allows, and a first buffer gets exactly the
        // needed size.
        const std::uint32_t capacity =
            std::max(needed, std::min(2 * entry.capacity, MergedIndexDraws::MaxIndexBytes));
        IDirect3DIndexBuffer9* buffer = nullptr;
        if (FAILED(device->CreateIndexBuffer(capacity, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_INDEX16,
                                             D3DPOOL_DEFAULT, &buffer, nullptr)) ||
            !buffer)
            return false;
        // The old buffer goes only after the new one exists, so a failed creation leaves the
        // entry's buffer and capacity consistent.
        ReleaseEntryBuffer(entry);
        entry.buffer = buffer;
        entry.capacity = capacity;
    }
    void* data = nullptr;
    if (FAILED(entry.buffer->Lock(0, needed, &data, D3DLOCK_DISCARD)) || !data)
        return false;
    std::memcpy(data, entry.indices.data(), needed);
    if (FAILED(entry.buffer->Unlock())) {
        // The contents are unknown after a failed unlock, so the buffer is dropped and made anew
        // next time.
        ReleaseEntryBuffer(entry);
        return false;
    }
    entry.valid = true;
    return true;
}

} // namespace

// Declined means that no draw call was issued, DrawFailed that the device refused the one that
// was. Fewer than two ranges are declined because there is nothing to join. The caller binds the
// vertices, as only the index buffer is set here.
int MergedIndexDraws::Draw(const MergedIndexRange* ranges, std::uint32_t count, std::uint32_t vertexLimit) {
    if (!device || !ranges || count < 2 || vertexLimit == 0)
        return Declined;
    std::uint32_t triangles = 0;
    // Starting at opposite ends lets the first range set both bounds.
    std::uint32_t low = vertexLimit;
    std::uint32_t high = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const MergedIndexRange& range = ranges[i];
        // Limits are tested by subtraction so that the sums can't wrap: with a maxPrimitives of
        // 1000 and 900 triangles gathered, a range of 101 exceeds the remaining 100 and declines
        // the whole set.
        if (!range.indices || range.triangles < 1 || range.triangles > MaxRangeTriangles ||
            range.triangles > maxPrimitives - std::min(triangles, maxPrimitives) ||
            range.lowestVertex >= vertexLimit || range.vertexCount == 0 ||
            range.vertexCount > vertexLimit - range.lowestVertex)
            return Declined;
        triangles += range.triangles;
        low = std::min(low, range.lowestVertex);
        high = std::max(high, range.lowestVertex + range.vertexCount);
    }
    if (std::uint64_t{triangles} * 3 * sizeof(std::uint16_t) > MaxIndexBytes)
        return Declined;

    // The address only finds the entry; SameRanges decides whether it still fits. Sets that begin
    // with the same index pointer therefore share an entry and replace each other's contents.
    const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ranges[0].indices));
    // Spares the lookup when the same set is drawn twice in a row.
    Entry* entry = last && last->key == key ? last : nullptr;
    if (!entry) {
        const auto found = entries.find(key);
        if (found != entries.end()) {
            entry = &found->second;
        } else {
            // A full table turns new sets away and evicts none, while known sets go on being
            // drawn.
            if (entries.size() >= MaxSets)
                return Declined;
            entry = &entries[key];
            entry->key = key;
        }
    }
    last = entry;
    if (!SameRanges(*entry, ranges, count)) {
        if (!StoreRanges(*entry, ranges, count) || !UploadIndices(device, *entry))
            return Declined;
    }
    if (FAILED(DeviceState::SetIndices(device, entry->buffer)))
        return Declined;
    // Indices were copied without rebasing, so the base vertex is 0. Ranges covering vertices 100
    // to 149 and 300 to 319 give low 100, high 320 and a span of 220.
    if (FAILED(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, low, high - low, 0, triangles)))
        return DrawFailed;
    return Drawn;
}

void MergedIndexDraws::Clear() {
    for (auto& [key, entry] : entries)
        ReleaseEntryBuffer(entry);
    entries.clear();
    // Points into entries, so it must not outlive them.
    last = nullptr;
    // The pointer is forgotten without a Release; no reference is given back here.
    device = nullptr;
    maxPrimitives = 0;
}

bool ApplyDepthPassState(const DepthPassState& state, IDirect3DDevice9* device) {
    const struct {
        D3DRENDERSTATETYPE state;
        std::uint32_t value;
    } states[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_SLOPESCALEDEPTHBIAS, 0},
        {D3DRS_DEPTHBIAS, 0},
        {D3DRS_ALPHABLENDENABLE, 0},
        {D3DRS_ALPHATESTENABLE, state.alphaTest},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_ALPHAREF, state.alphaReference},
        {D3DRS_CULLMODE, state.cullMode},
        {D3DRS_FOGENABLE, 0},
        {D3DRS_COLORWRITEENABLE, 0xF},
    };
    if (!device)
        return false;
    // Stops at the first state that fails, and those set before it stay set.
    for (const auto& s : states)
        if (FAILED(DeviceState::SetRenderState(device, s.state, s.value)))
            return false;
    return true;
}

} // namespace Engine::Render::DX9
