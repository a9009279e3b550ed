// The kind-48 section: a 96-byte header of parameters and one 12-byte entry per segment.
#include "world/components/framework/SectionCursor.h"
#include "world/components/segmentchain/SegmentChain.h"

namespace Engine::World::SegmentChain {

namespace {

constexpr std::size_t HeaderBytes = 96;
constexpr std::size_t EntryBytes = 12;

// Holds the values in the order they are read but is no byte image of the header: 21 four-byte
// values make 84 bytes, and the 4 and 8 bytes that ReadHeader skips bring it to 96.
struct Header {
    std::uint32_t version = 0;
    float dragScale = 0.0f;
    float damping = 0.0f;
    float restLength = 0.0f;
    float minimumLength = 0.0f;
    float progress = 0.0f;
    std::uint32_t uniformBlend = 0;
    std::int32_t splitIndex = 0;
    std::uint32_t lengthWindow = 0;
    std::uint32_t iterations = 0;
    std::uint32_t rings = 0;
    std::uint32_t key = 0;
    float ringSpacing = 0.0f;
    std::uint32_t trailFlag = 0;
    float headForceScale = 0.0f;
    float fadeRate = 0.0f;
    float gravity[3] = {};
    std::uint32_t textureOrientation = 0;
    std::uint32_t count = 0;
};

bool ReadHeader(Components::SectionCursor& in, Header& h) {
    return in.U32(h.version) && in.F32(h.dragScale) && in.F32(h.damping) && in.F32(h.restLength) &&
           in.F32(h.minimumLength) && in.F32(h.progress) && in.U32(h.uniformBlend) && in.I32(h.splitIndex) &&
           in.U32(h.lengthWindow) && in.U32(h.iterations) && in.U32(h.rings) && in.U32(h.key) &&
           in.F32(h.ringSpacing) && in.U32(h.trailFlag) && in.F32(h.headForceScale) && in.F32(h.fadeRate) &&
           in.Skip(4) && in.Floats(h.gravity, 3) && in.U32(h.textureOrientation) && in.Skip(8) &&
           in.U32(h.count);
}

} // namespace

bool ReadSection(Controller& c, const std::uint8_t*& cursor, const std::uint8_t* end, std::uint32_t& key) {
    if (!cursor || !end || cursor > end)
        return false;
    Components::SectionCursor in(cursor, end);
    Header h;
    // HasItems checks the count against the bytes left before the vector is sized by it. Up to the
    // assignments to the controller, a failure leaves the chain, cursor and key as they were.
    if (!in.Has(HeaderBytes) || !ReadHeader(in, h) || !in.HasItems(h.count, EntryBytes))
        return false;
    std::vector<Segment> segments(h.count);
    for (Segment& segment : segments) {
        if (!in.Skip(4) || !in.U32(segment.childIndex) || !in.F32(segment.weight))
            return false;
    }
    // The layout is the same for each version, but some values count only from a certain one:
    // lengthWindow and iterations from 9, rings, trail flag and key from 10, textureOrientation
    // from 11. A version 9 section thus keeps its own iterations but gets 4 rings and
    // NoGraphicKey.
    const bool late = h.version >= 10;
    const bool trailWanted = late && h.trailFlag != 0 && h.key != NoGraphicKey;
    if (trailWanted && (h.rings < MinTrailRings || h.rings > MaxTrailRings || h.count < TrailSegments))
        return false;
    if (h.version >= 9 && h.iterations > MaxSolverIterations)
        return false;

    c.dragScale = h.dragScale;
    c.damping = h.damping;
    c.restLength = h.restLength;
    c.minimumLength = h.minimumLength;
    c.progress = h.progress;
    c.uniformBlend = h.uniformBlend != 0 ? 1 : 0;
    c.splitIndex = h.splitIndex;
    c.lengthWindow = h.version >= 9 ? (h.lengthWindow != 0 ? 1 : 0) : 1;
    c.solverIterations = h.version >= 9 ? h.iterations : 10;
    c.trailRings = late ? h.rings : 4;
    c.ringSpacing = h.ringSpacing;
    c.headForceScale = h.headForceScale;
    c.fadeRate = h.fadeRate;
    c.gravity = {h.gravity[0], h.gravity[1], h.gravity[2]};
    c.textureOrientation = h.version >= 11 ? h.textureOrientation : 4;
    c.trailWanted = trailWanted ? 1 : 0;
    c.state.Clear();
    c.segments = std::move(segments);
    c.anchor = c.owner;
    c.ringPoints.clear();
    c.ringMarks.clear();
    // The use is released while graphic is still set, and only then is the pointer cleared.
    // EnsureTrail comes last, as the wanted flag, ring count and segments are in place by then.
    c.ReleaseGraphicUse();
    c.graphic = nullptr;
    c.EnsureTrail();

    key = late ? h.key : NoGraphicKey;
    // The caller's cursor moves only on success, to just behind the last entry.
    cursor = in.At();
    return true;
}

} // namespace Engine::World::SegmentChain
