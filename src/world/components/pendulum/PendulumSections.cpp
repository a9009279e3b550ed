// The sections of the bone pendulums (kind 33) and the swing set (kind 34): transform records and the
// shared pendulum record per element.
#include "world/components/framework/SectionCursor.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/decode/ReaderUtilities.h"

#include <span>

namespace Engine::World::Components {
namespace {

// The minimums serve only to test a count against the bytes left before a vector is sized by it.
// An element can be longer, since its pendulum record ends in a variable list of limits. The 8
// bytes between 168 and 176 are the key and flags words that version 3 adds to each swing element.
constexpr std::size_t BoneElementMinimum = 104;
constexpr std::size_t BoneElementHead = 4 + TransformRecordBytes;
constexpr std::size_t SwingElementMinimum = 168;
constexpr std::size_t SwingElementWithChild = 176;

// One transform record; throws for a classification the engine does not read.
bool ReadRecord(SectionCursor& in, TransformValue& out) {
    if (!in.Has(TransformRecordBytes))
        return false;
    ReadTransformRecord(out.matrix, out.flags,
                        std::span<const std::uint8_t, TransformRecordBytes>(in.At(), TransformRecordBytes));
    return in.Skip(TransformRecordBytes);
}

// The record reader moves a raw pointer of its own, so the cursor is then advanced by the distance
// that pointer covered. On failure the cursor stays at the start of the record.
bool ReadEmbeddedPendulum(SectionCursor& in, TransformConstraint& constraint, const std::uint8_t* end,
                          bool compact) {
    const std::uint8_t* at = in.At();
    if (!ReadKind22Section(constraint, at, end, compact))
        return false;
    return in.Skip(static_cast<std::uint64_t>(at - in.At()));
}

} // namespace

bool ReadKind33Section(std::vector<BonePendulum>& elements, const std::uint8_t*& cursor,
                       const std::uint8_t* end, bool compact) {
    SectionCursor in(cursor, end);
    std::uint32_t version = 0;
    if (!in.U32(version))
        return false;
    // A version other than 1 consumes the version word alone and succeeds, leaving the caller's
    // elements as they were.
    if (version != 1) {
        cursor = in.At();
        return true;
    }
    std::uint32_t count = 0;
    if (!in.U32(count) || !in.Skip(4) || !in.HasItems(count, BoneElementMinimum))
        return false;
    std::vector<BonePendulum> read(count);
    for (BonePendulum& element : read) {
        if (!in.Has(BoneElementHead))
            return false;
        // The result needs no test: the check for the whole element head has already covered these
        // four bytes.
        in.U32(element.boneIndex);
        if (!ReadRecord(in, element.restTransform) ||
            !ReadEmbeddedPendulum(in, element.constraint, end, compact))
            return false;
        // Cleared after the read, whatever the record's flags said. The solver turns gravity by
        // the anchor only when this is 1, so bone pendulums fall in world space.
        element.constraint.gravityInAnchorFrame = 0;
    }
    elements = std::move(read);
    cursor = in.At();
    return true;
}

bool ReadKind34Section(SwingSet& payload, const std::uint8_t*& cursor, const std::uint8_t* end, bool compact,
                       std::vector<std::uint32_t>& keys) {
    SectionCursor in(cursor, end);
    std::uint32_t version = 0;
    if (!in.U32(version))
        return false;
    // Starting from a copy keeps what a version does not store: version 1 leaves the sound fields
    // alone, and a version above 3 reads the sound fields but keeps the elements.
    SwingSet read = payload;
    if (version >= 2 && (!in.U32(read.soundId) || !in.RawF32(read.soundThreshold)))
        return false;
    std::vector<std::uint32_t> childKeys;
    if (version <= 3) {
        std::uint32_t count = 0;
        if (!in.RawF32(read.pushRadiusSquared) || !in.RawF32(read.pushFactor) ||
            !in.RawF32(read.verticalPush) || !in.U32(count))
            return false;
        if (!in.HasItems(count, version == 3 ? SwingElementWithChild : SwingElementMinimum))
            return false;
        read.elements.assign(count, SwingSetElement{});
        // One key per element at the same index; 0 stands for no child.
        childKeys.assign(count, 0);
        for (SwingSetElement& element : read.elements) {
            if (!ReadRecord(in, element.restTransform) || !ReadRecord(in, element.anchorTransform))
                return false;
            if (version == 3) {
                std::uint32_t key = 0, flags = 0;
                if (!in.U32(key) || !in.U32(flags))
                    return false;
                element.orientWithOwner = (flags & 0x1) ? 1 : 0;
                if (key != 0 && key != 0xFFFFFFFFu)
                    childKeys[static_cast<std::size_t>(&element - read.elements.data())] = key;
            }
            // Set before the read because the pendulum record carries a wind factor only with its
            // version 1; a stored factor still replaces the zero.
            element.constraint.windFactor = 0.0f;
            if (!ReadEmbeddedPendulum(in, element.constraint, end, compact))
                return false;
        }
    }
    // The handles are taken only once the whole section is good, so a failed read holds none.
    for (std::size_t i = 0; i < childKeys.size(); ++i)
        if (childKeys[i] != 0)
            read.elements[i].child = Resource::References::AcquireByKey(childKeys[i]);
    // Token 0 never matches an owner, so drawing does not blend until the next step has filled
    // both world transforms.
    read.ownerToken = 0;
    payload = std::move(read);
    for (std::uint32_t key : childKeys)
        if (key != 0)
            keys.push_back(key);
    cursor = in.At();
    return true;
}

} // namespace Engine::World::Components
