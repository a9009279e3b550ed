/*
 * Keeps one process-wide scratch record and resets it in place, so references from Scratch() stay
 * valid across frames. Its pointer table gives each distinct geometry one index into the frame's
 * list: GeometryIndex offers the list's current length as the position and appends only when the
 * table reports the pointer as new. The table and that list must therefore start empty together,
 * which makes Recycle necessary between frames.
 */
#include "render/scene/FrameScratch.h"

#include "core/Fnv1a.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Engine::Render {

std::size_t PointerHash::operator()(const void* pointer) const {
    const std::uint64_t value = std::bit_cast<std::uintptr_t>(pointer);
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return static_cast<std::size_t>(Fnv1a64(bytes));
}

namespace Scene {
namespace {

FrameScratch& ScratchRecord() {
    static FrameScratch scratch;
    return scratch;
}

} // namespace

FrameScratch& Scratch() {
    return ScratchRecord();
}

std::uint32_t PointerPositions::FindOrAdd(const void* key, std::uint32_t position, bool& added) {
    added = false;
    // Growing before the probe keeps an empty slot in the table, which is what ends the loop
    // below. With 16 slots the eighth key still fits (2 * 8 = 16), and a call with eight stored
    // doubles the table to 32.
    if (slots_.empty() || 2 * (size_ + 1) > slots_.size())
        Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = PointerHash{}(key) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        // Keys must not be null, because a null key marks an empty slot.
        if (slot.key == key)
            return slot.position;
        if (slot.key == nullptr) {
            slot = {key, position};
            ++size_;
            added = true;
            return position;
        }
    }
}

void PointerPositions::Clear() {
    if (size_ != 0)
        std::fill(slots_.begin(), slots_.end(), Slot{});
    size_ = 0;
}

void PointerPositions::Grow() {
    std::vector<Slot> old = std::move(slots_);
    // Sizes start at 16 and double, so they stay powers of two, as the probe mask requires. A new
    // mask moves the home slots, hence the reinsertion, which recounts size_ from zero.
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    size_ = 0;
    bool added = false;
    for (const Slot& slot : old)
        if (slot.key)
            FindOrAdd(slot.key, slot.position, added);
}

std::uint32_t FrameScratch::GeometryIndex(SceneFrame& frame, const std::shared_ptr<const SceneGeometry>& geometry) {
    bool added = false;
    const std::uint32_t position =
        geometryIndex.FindOrAdd(geometry.get(), static_cast<std::uint32_t>(frame.geometries.size()), added);
    if (added)
        frame.geometries.push_back(geometry);
    return position;
}

void FrameScratch::Recycle() {
    // Every value goes back to the state of a new record; the lists are emptied but keep their storage,
    // so a frame that has grown them allocates nothing.
    FrameScratch& s = ScratchRecord();
    s.geometryIndex.Clear();
    s.projection = Math::Matrix4::Identity();
    s.eye[0] = s.eye[1] = s.eye[2] = 0.0f;
    s.tangentStaging.clear();
    s.deformedPositions.clear();
    s.deformedNormals.clear();
    s.unsortedItems.clear();
    // Dropping the entries also releases their shared references to objects and instances.
    s.sortEntries.clear();
    s.currentSortKey = {};
    s.drawingSorted = 0;
    s.shadowCandidates.clear();
    s.waterDraws.clear();
    s.shadowMaps.Clear();
    s.quads.clear();
    s.quadGroupEnds.clear();
    s.attachmentItems.clear();
    s.closingItems.clear();
    s.notThirdGame = 0;
    s.cloakPhase = 0;
    s.lightmapQueueOpen = 1;
    s.lightmapOptions = {};
    s.lightmapQueue.clear();
    s.worldFog = {};
    s.currentFog = {};
    s.sortCaptureOpen = 1;
    s.screenNode = 0;
    s.nodeFlagWord = 0;
    s.instanceCounter = 0;
    s.camera = {};
    std::memset(s.viewport, 0, sizeof s.viewport);
    s.focal[0] = s.focal[1] = 0.0f;
    s.halfWidth = s.halfHeight = s.negativeTanHalfFov = s.aspectTan = 0.0f;
    s.textList.clear();
    s.plainView = 1;
    s.particleItems.clear();
    s.nodeItems.clear();
    s.cloakDrawn = 0;
    s.hashedTableInUse = 0;
    s.hashedTable.clear();
}

} // namespace Scene
} // namespace Engine::Render
