// The kind-29 section: an empty marker, the chain's parameters and rest points, and the two vertex
// bindings (draw mesh, collision mesh).
#include "world/components/chaindeform/ChainDeformation.h"
#include "world/components/framework/SectionCursor.h"

namespace Engine::World::ChainDeformation {
namespace {

using Components::SectionCursor;

constexpr std::uint64_t PointBytes = 12;
// One byte of point index and a packed four-byte float.
constexpr std::uint64_t BindingBytes = 5;

bool ReadPoint(SectionCursor& in, Vec3& out) {
    float v[3];
    if (!in.Floats(v, 3))
        return false;
    out = {v[0], v[1], v[2]};
    return true;
}

bool ReadBindings(SectionCursor& in, std::vector<Binding>& out) {
    std::uint32_t count = 0;
    // The count is checked against the bytes left before the resize, so a corrupt count fails here
    // instead of causing a huge allocation.
    if (!in.U32(count) || !in.HasItems(count, BindingBytes))
        return false;
    out.resize(count);
    for (Binding& b : out)
        if (!in.U8(b.point) || !in.F32(b.fraction))
            return false;
    return true;
}

} // namespace

// Parses into a local Deformation and commits payload and cursor only at the end, so a failed read
// changes neither. A non-zero marker means nothing more is read: the payload is then replaced by a
// chain without points or bindings.
bool ReadSection(Deformation& payload, const std::uint8_t*& cursor, const std::uint8_t* end, bool compact) {
    SectionCursor in(cursor, end);
    std::uint32_t marker = 0;
    if (!in.U32(marker))
        return false;
    Deformation read;
    if (marker == 0) {
        std::uint32_t flags = 0;
        std::uint32_t count = 0;
        float values[3];
        if (!in.U32(flags) || !in.U32(count) || !in.Floats(values, 3) || !ReadPoint(in, read.gravity))
            return false;
        // Only bit 1 counts: flags 2 and 3 give axisMode 1, flags 1 gives 0.
        read.axisMode = (flags >> 1) & 1u;
        read.segmentLength = values[0];
        read.riderWeight = values[1];
        read.windFactor = values[2];
        if (!in.HasItems(count, PointBytes))
            return false;
        read.restPoints.resize(count);
        for (Vec3& p : read.restPoints)
            if (!ReadPoint(in, p))
                return false;
        if (!compact && !in.Skip(4))
            return false;
        if (!ReadBindings(in, read.meshBinding) || !ReadBindings(in, read.collisionBinding))
            return false;
    }
    // These four arrays get the rest points' size; Integrate returns at once when previous or
    // forces differ in length from positions.
    read.positions = read.restPoints;
    read.previous = read.restPoints;
    read.displacement.assign(read.restPoints.size(), Vec3{});
    read.forces.assign(read.restPoints.size(), Vec3{});
    payload = std::move(read);
    cursor = in.At();
    return true;
}

} // namespace Engine::World::ChainDeformation
