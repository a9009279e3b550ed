// The kind-47 section: a header by game and version, the emitter, element and spawn entries (each
// followed by 128 unread bytes unless the layout is compact), the timeline headers and then their keys.
// Every size is checked against what remains before anything is allocated, the new content is built
// aside, and only a complete, linked read replaces the controller's content.
#include "core/AppState.h"
#include "fx/effectsets/Controller.h"
#include "fx/effectsets/VisualElements.h"
#include "world/components/framework/SectionCursor.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <array>
#include <limits>

namespace Engine::FX::EffectSets {
namespace {

using World::Components::SectionCursor;

// Reads a section of effect-set data into a controller. ReadSection takes the counts, checks that
// the fixed-size entries fit, reads them, and then does the same for the timeline keys, whose
// counts stand in the timeline headers. LinkTimelines turns entry ids into list indices and works
// out the lengths before object handles are acquired. Up to that point the work is done on a local
// controller, so a malformed section leaves the existing content and the caller's cursor
// untouched.
constexpr std::uint64_t PadBytes = 128;
// Three 4-byte fields, two vectors of 12 bytes and a 4-byte key make 40. These sizes must match
// what the read functions consume, or the space check means nothing.
constexpr std::uint64_t EmitterBytes = 40;
constexpr std::uint64_t ElementBytes = 28;
// The 40 bytes of the emitter layout, one fade byte and three floats.
constexpr std::uint64_t SpawnBytes = 53;
// Id, two key counts and flags; sections with spawns add 4 bytes for a third count.
constexpr std::uint64_t TimelineBytes = 16;
constexpr int CaldrethGame = 2;

struct Header {
    std::uint32_t version = 0;
    std::uint64_t emitters = 0;
    std::uint64_t elements = 0;
    std::uint64_t spawns = 0;
    std::uint64_t timelines = 0;
    bool hasSpawns = false;
};

bool Count(SectionCursor& in, std::uint64_t& out) {
    std::int32_t value = 0;
    if (!in.I32(value))
        return false;
    // A negative count becomes 0; converted directly, -1 would turn into a huge unsigned number.
    out = value < 0 ? 0 : static_cast<std::uint64_t>(value);
    return true;
}

bool ReadHeader(SectionCursor& in, Header& h) {
    if (!in.U32(h.version) || !Count(in, h.emitters) || !Count(in, h.elements))
        return false;
    // Without spawns the count is not in the data and h.spawns stays 0, so the later steps need no
    // special case.
    h.hasSpawns = Core::CurrentGame() == CaldrethGame && h.version > 1;
    if (h.hasSpawns && !Count(in, h.spawns))
        return false;
    return Count(in, h.timelines);
}

// Whether count entries of size bytes fit in what remains, taking them off when they do.
bool Reserve(std::uint64_t& remaining, std::uint64_t count, std::uint64_t size) {
    // Dividing avoids the overflow that count * size could have. With 100 bytes left and size 40,
    // two entries fit and leave 20, while three are refused. The size must not be 0.
    if (count > remaining / size)
        return false;
    remaining -= count * size;
    return true;
}

bool Vec3(SectionCursor& in, Math::Vec3& out) {
    float f[3] = {};
    if (!in.Floats(f, 3))
        return false;
    out = {f[0], f[1], f[2]};
    return true;
}

// Hands the source key back separately, so that no handle is acquired until the whole section has
// been read.
bool ReadEmitter(SectionCursor& in, std::uint64_t pad, EmitterEntry& e, std::uint32_t& key) {
    std::uint32_t flags = 0;
    if (!in.U32(e.id) || !in.U32(e.targetSlot) || !in.U32(flags) || !Vec3(in, e.offset) ||
        !Vec3(in, e.angles) || !in.Skip(pad) || !in.U32(key))
        return false;
    e.disabled = flags & 1u;
    return true;
}

bool ReadElement(SectionCursor& in, std::uint64_t pad, ElementEntry& e) {
    std::uint32_t flags = 0;
    if (!in.U32(e.id) || !in.I32(e.listIndex) || !in.I32(e.elementIndex) || !in.U32(flags) ||
        !in.I32(e.startAlpha) || !in.I32(e.endAlpha) || !in.F32(e.duration) || !in.Skip(pad))
        return false;
    // Bits 0, 2, 3 and 5 are used: flags of 0x0C set flagAtRestBackward and flagAtEndForward and
    // leave the other two clear.
    e.disabled = flags & 1u;
    e.flagAtRestBackward = (flags >> 2) & 1u;
    e.flagAtEndForward = (flags >> 3) & 1u;
    e.valueCaptured = (flags >> 5) & 1u;
    return true;
}

// The lowest of the three bits wins: 0x18 gives FadeIn, although the FadeHold bit is set as well.
std::uint32_t FadePhaseOf(std::uint32_t flags) {
    if (flags & 0x8u)
        return FadeIn;
    if (flags & 0x10u)
        return FadeHold;
    if (flags & 0x20u)
        return FadeOut;
    return FadeNone;
}

bool ReadSpawn(SectionCursor& in, std::uint64_t pad, SpawnEntry& e, std::uint32_t& key) {
    std::uint32_t flags = 0;
    std::uint8_t fade = 0;
    if (!in.U32(e.id) || !in.U32(e.targetSlot) || !in.U32(flags) || !Vec3(in, e.offset) ||
        !Vec3(in, e.angles) || !in.Skip(pad) || !in.U32(key) || !in.U8(fade) || !in.F32(e.fadeIn) ||
        !in.F32(e.hold) || !in.F32(e.fadeOut))
        return false;
    e.disabled = flags & 1u;
    e.fadePhase = FadePhaseOf(flags);
    e.fadeEnabled = fade != 0;
    return true;
}

bool ReadTimeline(SectionCursor& in, std::uint64_t pad, bool hasSpawns, Timeline& t,
                  std::uint64_t (&keys)[3]) {
    std::uint32_t flags = 0;
    // The element count is stored before the emitter count, while the array is indexed by track,
    // with emitters at 0 and elements at 1.
    if (!in.U32(t.id) || !Count(in, keys[1]) || !Count(in, keys[0]))
        return false;
    keys[2] = 0;
    if ((hasSpawns && !Count(in, keys[2])) || !in.U32(flags) || !in.Skip(pad))
        return false;
    t.active = flags & 1u;
    t.disabled = (flags >> 1) & 1u;
    return true;
}

bool ReadKey(SectionCursor& in, bool withLength, TimelineKey& key) {
    if (!in.U32(key.entryId) || !in.F32(key.start))
        return false;
    // Without a stored length the key keeps the value it was constructed with.
    return !withLength || in.F32(key.length);
}

// The object a key names, as a handle; none for 0 and 0xFFFFFFFF.
Resource::References::HandlePtr HandleFor(std::uint32_t key) {
    if (key == 0 || key == 0xFFFFFFFFu)
        return nullptr;
    return Resource::References::AcquireByKey(key);
}

// The first entry with a matching id is used. A key without a match stays in its track unlinked,
// and playback skips it.
template <class Entry> bool FindEntry(const std::vector<Entry>& list, TimelineKey& key) {
    key.linked = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == key.entryId) {
            key.entryIndex = i;
            key.linked = 1;
            return true;
        }
    }
    return false;
}

} // namespace

// Sets each timeline's length to the latest end among its linked keys, or 0 without any. An
// element key at 2 whose entry lasts 4 ends at 6. An end beyond the float range fails the read.
bool Controller::LinkTimelines() {
    for (Timeline& t : timelines) {
        double end = 0.0;
        for (TimelineKey& key : t.tracks[0])
            if (FindEntry(emitters, key))
                end = std::max(end, double{key.start} + double{key.length} + KeyTail);
        for (TimelineKey& key : t.tracks[1])
            if (FindEntry(elements, key))
                end = std::max(end, double{key.start} + double{elements[key.entryIndex].duration});
        for (TimelineKey& key : t.tracks[2])
            if (FindEntry(spawns, key))
                end = std::max(end, double{key.start} + double{key.length} + KeyTail);
        if (end > static_cast<double>(std::numeric_limits<float>::max()))
            return false;
        t.length = static_cast<float>(end);
    }
    return true;
}

// Advances the cursor only on success. On failure the content is either untouched or, if the owner
// died during the reset, the old content after Reset.
bool Controller::ReadSection(vur::ziz::GameObject* object, bool compactLayout, const std::uint8_t*& cursor,
                             const std::uint8_t* end) {
    const std::shared_ptr<Controller> keep = weak_from_this().lock();
    if (!cursor || !end || cursor > end)
        return false;
    SectionCursor in(cursor, end);
    Header h;
    if (!ReadHeader(in, h))
        return false;

    const std::uint64_t pad = compactLayout ? 0 : PadBytes;
    const std::uint64_t timelineBytes = pad + TimelineBytes + (h.hasSpawns ? 4 : 0);
    std::uint64_t remaining = in.Left();
    // This has to pass before the lists are resized, so a count too large for the data cannot
    // cause a huge allocation.
    if (!Reserve(remaining, h.emitters, pad + EmitterBytes) ||
        !Reserve(remaining, h.elements, pad + ElementBytes) ||
        !Reserve(remaining, h.spawns, pad + SpawnBytes) || !Reserve(remaining, h.timelines, timelineBytes))
        return false;

    Controller fresh;
    fresh.emitters.resize(h.emitters);
    fresh.elements.resize(h.elements);
    fresh.spawns.resize(h.spawns);
    fresh.timelines.resize(h.timelines);
    std::vector<std::uint32_t> sourceKeys(h.emitters);
    std::vector<std::uint32_t> templateKeys(h.spawns);
    for (std::size_t i = 0; i < fresh.emitters.size(); ++i)
        if (!ReadEmitter(in, pad, fresh.emitters[i], sourceKeys[i]))
            return false;
    for (ElementEntry& e : fresh.elements)
        if (!ReadElement(in, pad, e))
            return false;
    for (std::size_t i = 0; i < fresh.spawns.size(); ++i)
        if (!ReadSpawn(in, pad, fresh.spawns[i], templateKeys[i]))
            return false;

    std::vector<std::array<std::uint64_t, 3>> keyCounts(h.timelines);
    for (std::size_t i = 0; i < fresh.timelines.size(); ++i) {
        std::uint64_t counts[3] = {};
        if (!ReadTimeline(in, pad, h.hasSpawns, fresh.timelines[i], counts))
            return false;
        keyCounts[i] = {counts[0], counts[1], counts[2]};
    }
    // Version 0 stores no length with emitter keys, so they take 8 bytes instead of 12.
    const std::uint64_t emitterKeyBytes = h.version != 0 ? 12 : 8;
    // Key counts are known only after the last timeline header, so the keys need a second check
    // against the bytes left.
    remaining = in.Left();
    for (const auto& counts : keyCounts)
        if (!Reserve(remaining, counts[0], emitterKeyBytes) || !Reserve(remaining, counts[1], 8) ||
            !Reserve(remaining, counts[2], 12))
            return false;
    for (std::size_t i = 0; i < fresh.timelines.size(); ++i) {
        for (int track = 0; track < 3; ++track) {
            std::vector<TimelineKey>& keys = fresh.timelines[i].tracks[track];
            keys.resize(keyCounts[i][track]);
            const bool withLength = track == 2 || (track == 0 && h.version != 0);
            for (TimelineKey& key : keys)
                if (!ReadKey(in, withLength, key))
                    return false;
        }
    }
    if (!fresh.LinkTimelines())
        return false;
    // Handles are acquired after the last step that can reject the data, so malformed input
    // acquires none.
    for (std::size_t i = 0; i < fresh.emitters.size(); ++i)
        fresh.emitters[i].source = HandleFor(sourceKeys[i]);
    for (std::size_t i = 0; i < fresh.spawns.size(); ++i)
        fresh.spawns[i].templateHandle = HandleFor(templateKeys[i]);

    // The old content goes first: its emissions stop and its copies are removed. An owner that dies on the
    // way fails the read with the old content reset.
    const bool wasLive = World::Objects::LivePointer(object) != nullptr;
    Reset(object, 0.0f);
    // An object that was not live to begin with does not fail the read here.
    if (wasLive && !World::Objects::LivePointer(object))
        return false;
    // The lists are moved whole, so the indices stored in the keys stay valid.
    emitters = std::move(fresh.emitters);
    elements = std::move(fresh.elements);
    spawns = std::move(fresh.spawns);
    timelines = std::move(fresh.timelines);

    // This comes after Reset, so the values read are those restored to the elements and not ones
    // left by the old animation.
    for (ElementEntry& e : elements) {
        if (Render::MaterialLayer* element = FindVisualElement(object, e.listIndex, e.elementIndex)) {
            e.capturedAlpha = ElementAlpha(*element);
            e.capturedFlag = ElementFlagSet(*element);
        }
    }
    cursor = in.At();
    return true;
}

} // namespace Engine::FX::EffectSets
