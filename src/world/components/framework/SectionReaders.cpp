// ReadPayload: the section layouts the modifier code reads itself, and the calls into the kinds' own
// readers for the others. Offsets in the comments are of the full layout, then the compact one.
#include "world/components/framework/SectionReaders.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "fx/EffectParameters.h"
#include "fx/ZoneSettings.h"
#include "fx/render_effects/Dissolve.h"
#include "fx/render_effects/PaletteFade.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjectLoader.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/payloads/RoomPortalPayload.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/ReaderUtilities.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace Engine::World::Components {

namespace Requests = Resource::Requests;

namespace {

// Two values stand for no object: zero and all ones. Kinds with another sentinel compare the key
// themselves: the halo accepts zero, and the segment chain tests its own NoGraphicKey.
bool IsKey(std::uint32_t key) {
    return key != 0 && key != 0xFFFFFFFFu;
}

// Pairs the target's address with a function that stores the loaded object there as a plain void
// pointer. The request writes through that address, so the target must stay in place until the
// load is delivered or the slot is withdrawn.
Requests::ResultSlot VoidSlot(void** target) {
    return Requests::ResultSlot{target, [](void* t, void* object) { *static_cast<void**>(t) = object; }};
}

// With a null slot the object is requested but its pointer is stored nowhere. Readers use that
// form where they hold a handle taken from the same key, or where another part of the payload
// finds the object.
void QueueObject(std::uint32_t key, void** slot) {
    if (slot)
        Requests::Enqueue(key, VoidSlot(slot), Resource::LoadGameObject);
    else
        Requests::Enqueue(key, nullptr, Resource::LoadGameObject);
}

void QueueGraphic(std::uint32_t key, void** slot) {
    Requests::Enqueue(key, VoidSlot(slot), Resource::LoadGraphicObject);
}

// Yields a null handle for either no-object key. Taking the handle queues nothing here, so callers
// pair it with QueueObject for the same key.
Resource::References::HandlePtr HandleFor(std::uint32_t key) {
    return IsKey(key) ? Resource::References::AcquireByKey(key) : nullptr;
}

template <class T> T* Payload(Modifier& modifier) {
    return PayloadAs<T>(modifier);
}

// The whole run is checked first, so the single reads below cannot fail and their results are
// ignored. On failure neither the cursor nor out has changed: with 19 bytes left, five words fail
// at once because 19 / 4 is 4.
bool ReadWords(SectionCursor& in, std::uint32_t* out, int count) {
    if (!in.HasItems(static_cast<std::uint64_t>(count), 4))
        return false;
    for (int i = 0; i < count; ++i)
        in.U32(out[i]);
    return true;
}

// Kind 6.
bool ReadShadow(SectionCursor& in, Modifier& m, const SectionContext& c) {
    // Fields are picked by offset from one checked block instead of being read in sequence, and
    // the controller is not changed until the complete size is known to fit.
    auto* controller = Payload<Render::ShadowControllers::Controller>(m);
    if (!controller || !controller->slot)
        return false;
    // The fixed part is 68 bytes in the full layout and 53 in the compact one. This one check
    // covers the offsets read below, the highest being the word at 36.
    const std::size_t base = c.full ? 68 : 53;
    const std::uint8_t* at = in.At();
    if (!in.Has(base))
        return false;
    // The copy through memcpy matters because a section may start at any byte address, where a
    // direct 32-bit load would not be allowed.
    auto word = [&](std::size_t offset) {
        std::uint32_t value;
        std::memcpy(&value, at + offset, 4);
        return value;
    };
    const std::uint32_t options = word(c.full ? 4 : 0);
    const std::uint32_t key = word(c.full ? 8 : 4);
    const std::uint32_t parameter = word(c.full ? 36 : 24);
    std::size_t size = base;
    // Game 2 appends an optional tail when option bit 9 is set. Its first word decides its length:
    // 0 or 1 means 4 bytes, anything larger means 8. A compact section with the value 2 there is
    // therefore 53 + 8 = 61 bytes long, and the Skip below checks the last four.
    if (c.game == 2 && (options & 0x200)) {
        if (!in.Has(base + 4))
            return false;
        size += word(base) <= 1 ? 4 : 8;
    }
    if (!in.Skip(size))
        return false;
    controller->flag = (options >> 18) & 1u;
    // For game 2 the parameter stored in the section is ignored in favour of a fixed one.
    controller->shadowParameter =
        c.game == 2 ? Render::ShadowControllers::CaldrethShadowParameter : parameter;
    // A key that names nothing leaves NoTextureSlot here, and that value still replaces whatever
    // slot the controller held before.
    std::uint16_t slot = Render::ShadowControllers::NoTextureSlot;
    if (IsKey(key)) {
        slot = Resource::Textures::RegisterKey(key, false);
        Resource::Textures::RetainSlot(slot);
    }
    if (controller->slot->textureSlot != Render::ShadowControllers::NoTextureSlot)
        Resource::Textures::LoadSlot(controller->slot->textureSlot);
    controller->slot->textureSlot = slot;
    controller->textureKey = static_cast<std::int32_t>(key);
    return true;
}

// Kind 7.
bool ReadObjectLink(SectionCursor& in, Modifier& m) {
    // The flag is set before anything is read, so it stays on even when the section then fails.
    m.flags |= ModifierActive;
    auto* link = Payload<ObjectLink>(m);
    std::uint32_t w[5];
    if (!link || !ReadWords(in, w, 5) || !in.Skip(8))
        return false;
    std::int32_t childSlot = -1;
    // Five words and the eight skipped bytes make 28, so a first word above 28 announces one more
    // field, the child slot. Without it the slot stays -1.
    if (w[0] > 28 && !in.I32(childSlot))
        return false;
    link->mode = w[1] & 0xFFu;
    link->value = w[2];
    link->linkId = static_cast<std::int32_t>(w[3]);
    link->childSlot = childSlot;
    link->linked = nullptr;
    m.resourceSlot = nullptr;
    // A link id of -1 means the target comes from the key and loads into the modifier's resource
    // slot. With any other id the key is consumed but nothing is loaded, and linked stays null at
    // this point.
    if (link->linkId == -1)
        QueueObject(w[4], &m.resourceSlot);
    return true;
}

// Kind 13.
bool ReadAttachment(SectionCursor& in, Modifier& m, const SectionContext& c) {
    // The section is 24 bytes in the full layout and 20 in the compact one: the lead-in, three
    // finite floats and a skipped word. The floats go through a local array, so a failure leaves
    // the payload as it was.
    auto* info = Payload<AttachmentInfo>(m);
    float rates[3];
    if (!info || !in.Skip(c.full ? 8 : 4) || !in.Floats(rates, 3) || !in.Skip(4))
        return false;
    info->parentToken = 0;
    for (int i = 0; i < 3; ++i)
        info->rates[i] = rates[i];
    return true;
}

// Kind 15.
bool ReadSoundList(SectionCursor& in, std::vector<std::uint32_t>& ids, std::vector<std::uint32_t>& values,
                   bool pack) {
    // A count followed by that many pairs of id and value, eight bytes each. Checking the count
    // against the bytes left comes before the vectors are sized, so the allocation is bounded by
    // the section and the reads in the loop cannot fail.
    std::uint32_t count = 0;
    if (!in.U32(count) || !in.HasItems(count, 8))
        return false;
    ids.assign(count, 0);
    values.assign(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        in.U32(id);
        in.U32(values[i]);
        // The ids are stored already translated for the layout in use, so later users of the
        // payload must not translate them again.
        ids[i] = TranslateSoundId(id, pack);
    }
    return true;
}

bool ReadSpatialSound(SectionCursor& in, Modifier& m, const SectionContext& c) {
    auto* sound = Payload<SpatialSoundController>(m);
    std::uint32_t length = 0, type = 0;
    if (!sound || !in.U32(length) || !in.U32(type))
        return false;
    // These two types carry nothing after the two header words, and the length word is not used
    // for them.
    if (type == 1 || type == 2)
        return true;
    if (type != 3 && type != 4)
        return in.Skip(length); // fails when the length passes the section's end
    // The order is fixed: mode, first list, second list, first volume pairs. The lists and volumes
    // are written straight into the payload, so after a failure it may hold a mix of old and new
    // values.
    if (!in.U32(sound->mode) || !ReadSoundList(in, sound->firstIds, sound->firstValues, c.pack) ||
        !ReadSoundList(in, sound->secondIds, sound->secondValues, c.pack) ||
        !ReadKeyedPairs(in, sound->firstVolume))
        return false;
    // A separate second volume follows in the data when there is a second list and the side mode
    // bit is clear. In the other cases the second side takes a copy of the first, so both volumes
    // are filled on every successful read.
    if (!sound->secondIds.empty() && !(sound->mode & SoundSideMode))
        return ReadKeyedPairs(in, sound->secondVolume);
    sound->secondVolume = sound->firstVolume;
    return true;
}

// Kind 16.
bool ReadKind16(SectionCursor& in, Modifier& m, const SectionContext& c) {
    // The payload may be missing here: the bytes are still consumed, so the cursor ends in the
    // right place, and just the store is left out.
    auto* record = Payload<Kind16Record>(m);
    std::uint32_t mode = 0;
    if (!in.U32(mode))
        return false;
    std::uint32_t values[9] = {};
    // Mode 256 is the one with a body: nine words, then 256 more bytes in the full layout that are
    // passed over.
    if (mode == 256 && (!ReadWords(in, values, 9) || (c.full && !in.Skip(256))))
        return false;
    if (record) {
        record->mode = mode;
        if (mode == 256)
            std::copy(values, values + 9, record->values);
    }
    return true;
}

// Kind 19.
bool ReadSpring(SectionCursor& in, Modifier& m) {
    auto* spring = Payload<SpringOffset>(m);
    std::uint32_t version = 0;
    if (!spring || !in.U32(version))
        return false;
    // Sizes include the version word: 48 is 4 + 11 floats, 52 adds the twelfth float, and 56 adds
    // the flags word. This one check lets the reads below ignore their results.
    const std::size_t size = version == 0 ? 4 : version == 1 ? 48 : version == 2 ? 52 : 56;
    if (!in.Has(size - 4))
        return false;
    // Clearing this makes the stored spring state count as stale after any accepted section,
    // including version 0, which carries no settings and leaves the existing ones alone.
    spring->stateValid = 0;
    if (version == 0)
        return true;
    // Working on a copy of the current values means fields an older version lacks keep what they
    // had: the flags below version 3 and the wind factor below version 2.
    SpringOffset read = *spring;
    std::uint32_t flags = read.flags;
    if (version >= 3) {
        in.U32(flags);
        read.gravityInObjectFrame = (flags >> 2) & 1u;
    }
    // Taken as they are: this layout has no finite check.
    float f[12] = {};
    for (int i = 0; i < (version >= 2 ? 12 : 11); ++i)
        in.RawF32(f[i]);
    read.flags = flags;
    read.stiffness = f[0];
    read.damping = f[1];
    for (int i = 0; i < 3; ++i) {
        read.boxMin[i] = f[2 + i];
        read.boxMax[i] = f[5 + i];
        read.gravity[i] = f[8 + i];
    }
    if (version >= 2)
        read.windFactor = f[11];
    *spring = read;
    return true;
}

// Kind 23: the type parts.
bool ReadSurfaceType(SectionCursor& in, Modifier& m, GeneratedSurfaceController& s, std::uint32_t type,
                     std::uint32_t version, bool full) {
    std::uint32_t a = 0, b = 0;
    // The part between the type word and the common parameters depends on the type. A type with no
    // case here has no such part, so reading goes straight on with the parameters.
    switch (type) {
    case 0:
    case 2:
    case 5:
        if (!in.U32(a) || !in.U32(b))
            return false;
        FX::EffectParameters::SetSecondaryParameter(s, 4, a);
        FX::EffectParameters::SetSecondaryParameter(s, 5, b);
        return true;
    case 1:
        // The same two words as in the case above but in the opposite order: here the first goes
        // to parameter 5 and the second to parameter 4.
        if (!in.U32(a) || !in.U32(b))
            return false;
        FX::EffectParameters::SetSecondaryParameter(s, 5, a);
        FX::EffectParameters::SetSecondaryParameter(s, 4, b);
        return true;
    case 3: {
        std::uint32_t count = 0;
        // Each point is six words, 24 bytes. The count is tested against the bytes left before the
        // list is sized.
        if ((full && !in.Skip(4)) || !in.U32(count) || !in.HasItems(count, 24))
            return false;
        s.points.assign(count, {});
        for (PointEntry& entry : s.points)
            ReadWords(in, entry.values, 6);
        return true;
    }
    case 4: {
        std::uint32_t key = 0;
        if (!in.Skip(full ? 6 : 2) || !in.U32(key))
            return false;
        QueueObject(key, &m.resourceSlot);
        // From version 3 a 16-bit value stands here. Older sections have a single unused byte in
        // the full layout and nothing in the compact one.
        if (version >= 3) {
            std::uint16_t value = 0;
            if (!in.U16(value))
                return false;
            FX::EffectParameters::SetSecondaryParameter(s, 5, value);
        } else if (full && !in.Skip(1)) {
            return false;
        }
        if (full && !in.Skip(4))
            return false;
        if (version >= 6) {
            std::uint16_t index = 0;
            if (!in.U16(index))
                return false;
            if (s.sourceIndex)
                s.sourceIndex = index;
        }
        std::uint32_t count = 0;
        if (!in.U32(count))
            return false;
        // From version 7 each entry is 20 bytes, three value words and two colour words. Before
        // that the full layout has four bytes per entry, which are skipped, while the compact
        // layout holds the count with no entries after it.
        if (version >= 7) {
            if (!in.HasItems(count, 20))
                return false;
            s.colourList.assign(count, {});
            for (ColourEntry& entry : s.colourList) {
                ReadWords(in, entry.values, 3);
                ReadWords(in, entry.colours, 2);
            }
        } else if (full && (!in.HasItems(count, 4) || !in.Skip(std::uint64_t{count} * 4))) {
            return false;
        }
        return true;
    }
    default:
        return true;
    }
}

// Values go straight into the controller as they are read, so a section that fails part way leaves
// the earlier ones changed. The order follows the data: options, type, type part, parameters, the
// game 2 extension, graphic key, controller id.
bool ReadSurface(SectionCursor& in, Modifier& m, const SectionContext& c) {
    auto* s = Payload<GeneratedSurfaceController>(m);
    std::uint32_t version = 0;
    if (!s || !in.U32(version))
        return false;
    if (version != 0) {
        std::uint32_t options = 0, type = 0;
        if (!in.U32(options) || !in.U32(type))
            return false;
        // Maps thirteen flags onto the option word, leaving out bits 1, 4 and 13. For example,
        // options 0x4001 has bits 0 and 14 set and turns on flags 0 and 11.
        constexpr int Bits[13] = {0, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15};
        for (int i = 0; i < 13; ++i)
            s->optionFlags[i] = (options >> Bits[i]) & 1u;
        FX::EffectParameters::SetSecondaryParameter(*s, 3, type);
        std::uint32_t words[FX::EffectParameters::ParameterCount] = {};
        // The type part must be consumed first, because its length varies and the parameter words
        // start right where it ends.
        if (!ReadSurfaceType(in, m, *s, type, version, c.full) ||
            !ReadWords(in, words, static_cast<int>(FX::EffectParameters::ParameterCount)))
            return false;
        for (std::uint32_t i = 0; i < FX::EffectParameters::ParameterCount; ++i)
            FX::EffectParameters::SetParameter(*s, i, words[i]);
        // The extension words and the transform record are in the data whether or not the present
        // word is set; that word just decides transformPresent. The size check has to come before
        // the fixed-length span is formed over the bytes.
        if (c.game == 2 && version >= 8) {
            std::uint32_t present = 0;
            if (!in.U32(present) || !ReadWords(in, s->extensionWords, 4) || !in.Has(TransformRecordBytes))
                return false;
            s->transformPresent = present != 0;
            ReadTransformRecord(
                s->transform, s->transformFlags,
                std::span<const std::uint8_t, TransformRecordBytes>(in.At(), TransformRecordBytes));
            in.Skip(TransformRecordBytes);
        }
        std::uint32_t key = 0;
        if (!in.U32(key))
            return false;
        // This particular key forces three flags and sets the top byte of the first two colours to
        // 0x40, keeping their lower three bytes. It comes after the parameters are stored, so
        // these values win over the section's. The key is still queued below like any other.
        if (key == 0x29002809u) {
            s->optionFlags[10] = 1;
            s->optionFlags[11] = 0;
            s->optionFlags[12] = 1;
            s->colours[0] = (s->colours[0] & 0x00FFFFFFu) | 0x40000000u;
            s->colours[1] = (s->colours[1] & 0x00FFFFFFu) | 0x40000000u;
        }
        m.graphicSlot = nullptr;
        Requests::Enqueue(key, &m.graphicSlot, Resource::LoadGraphicObject);
        if (version >= 2 && !in.U32(s->controllerId))
            return false;
    }
    // Halves each byte of the colours for versions below 4, version 0 included. The mask drops the
    // bit that the shift carries in from the neighbouring byte: 0xFF804020 shifts to 0x7FC02010
    // and is masked to 0x7F402010.
    if (version < 4)
        for (std::uint32_t& colour : s->colours)
            colour = (colour >> 1) & 0x7F7F7F7Fu;
    return true;
}

// Kind 28.
bool ReadFxController(SectionCursor& in, Modifier& m, const SectionContext& c, const std::uint8_t* start) {
    // Every section starts out in selector record a. Sub-kinds 0, 2 and 6 stay there, while 1
    // moves to c, 3 to b, and 4 and 5 to d; those drop a once their own record has been read, so a
    // failed read still leaves a in place.
    auto* fx = Payload<FxController>(m);
    std::uint32_t version = 0, selector = 0, subKind = 0;
    if (!fx || !in.U32(version) || !in.U32(selector) || !in.U32(subKind))
        return false;
    if (!fx->a)
        fx->a = std::make_unique<FxSelectorA>();
    fx->a->selector = selector;
    fx->a->subKind = subKind;
    // Sub-kinds beyond the game's limit, 3 for game 0 and 6 otherwise, are accepted with their
    // header alone. The cursor then stays right after the three header words.
    if (subKind > (c.game == 0 ? 3u : 6u))
        return true;
    switch (subKind) {
    case 0: {
        FxSelectorA& a = *fx->a;
        // An existing controller is reused, so others that share it see the new settings. A new
        // one is attached to the record after its section has been read in full.
        auto dissolve = a.dissolve ? a.dissolve : std::make_shared<FX::Dissolve::Controller>();
        const std::uint8_t* at = in.At();
        std::uint32_t keys[4] = {};
        if (!FX::Dissolve::ReadSection(*dissolve, version, !c.full, at, c.end, keys))
            return false;
        // The section's own reader moves a separate pointer, and this brings the cursor level with
        // it. Leaving it out would make the caller resume inside this section. The same step
        // follows the other external readers below.
        in.Skip(static_cast<std::uint64_t>(at - in.At()));
        for (int i = 0; i < 4; ++i) {
            Resource::References::HandlePtr handle = HandleFor(keys[i]);
            // Keys with an index below EmitterCount fill the emitters, and the rest goes to the
            // burst target.
            if (i < FX::Dissolve::EmitterCount)
                dissolve->emitters[i] = std::move(handle);
            else
                dissolve->burstTarget = std::move(handle);
            if (IsKey(keys[i]))
                QueueObject(keys[i], nullptr);
        }
        a.dissolve = std::move(dissolve);
        // ReadSection does not keep raw bytes for this kind, so this sub-kind stores them itself,
        // from the start of the section and so with the three header words.
        m.rawBytes.assign(start, in.At());
        return true;
    }
    case 4:
    case 5: {
        auto effect = std::make_unique<FX::PaletteFade::Effect>();
        const std::uint8_t* at = in.At();
        if (!FX::PaletteFade::ReadSection(*effect, version, selector, subKind, at, c.end))
            return false;
        in.Skip(static_cast<std::uint64_t>(at - in.At()));
        fx->d = std::move(effect);
        fx->a.reset();
        return true;
    }
    case 1: {
        auto burst = std::make_unique<FX::Burst::Record>(FX::Burst::Create(selector));
        const std::uint8_t* at = in.At();
        std::uint32_t keys[4] = {};
        if (!FX::Burst::ReadSection(*burst, version, at, c.end, keys))
            return false;
        in.Skip(static_cast<std::uint64_t>(at - in.At()));
        for (int i = 0; i < 4; ++i) {
            burst->objects[i] = HandleFor(keys[i]);
            if (IsKey(keys[i]))
                QueueObject(keys[i], nullptr);
        }
        fx->c = std::move(burst);
        fx->a.reset();
        return true;
    }
    case 2: {
        // Four words are common to all versions. Game 0 stops there; the others add one word each
        // from versions 22, 23 and 25, so version 23 has six words and version 25 has seven.
        FxSelectorA& a = *fx->a;
        if (!ReadWords(in, a.values, 4))
            return false;
        // The defaults must be set before the optional reads: when version 22's extra word is
        // absent, value5 repeats the fourth word.
        a.value5 = a.values[3];
        a.value6 = 0;
        a.firstFlag = 0;
        if (c.game != 0) {
            std::uint32_t word = 0;
            if (version >= 22 && !in.U32(a.value5))
                return false;
            if (version >= 23 && !in.U32(a.value6))
                return false;
            if (version >= 25) {
                if (!in.U32(word))
                    return false;
                a.firstFlag = word != 0;
            }
        }
        return true;
    }
    case 3: {
        auto b = std::make_unique<FxSelectorB>();
        b->selector = selector;
        if (!ReadWords(in, b->values, 2))
            return false;
        fx->b = std::move(b);
        fx->a.reset();
        return true;
    }
    case 6:
        // Above version 20 eight bytes follow: a word, a byte of which bit 0 is used, and three
        // passed over. The selector read from the header is replaced by 79 for every version.
        if (version > 20) {
            std::uint8_t flag = 0;
            if (!in.U32(fx->a->value7) || !in.U8(flag) || !in.Skip(3))
                return false;
            fx->a->secondFlag = flag & 1u;
        }
        fx->a->selector = 79;
        return true;
    default:
        return true;
    }
}

// Kind 30: whether the owner's visual is a mesh with vertices.
bool HasMeshVertices(const Resource::GraphicObject* node, int depth = 0) {
    // A level node is judged by its first child, and just once: a level node inside another gives
    // false, which limits the recursion to a single step. A null node, such as an empty first
    // child, also gives false.
    if (!node)
        return false;
    if (node->type == Resource::GraphicMesh)
        return static_cast<const Resource::MeshRecord*>(node)->vertexCount > 0;
    if (node->type == Resource::GraphicItems)
        return static_cast<const Resource::ItemNode*>(node)->itemCount != 0;
    if (node->type == Resource::GraphicLevels && depth == 0)
        return HasMeshVertices(static_cast<const Resource::LevelNode*>(node)->children[0], 1);
    return false;
}

bool ReadMeshParticles(SectionCursor& in, Modifier& m, vur::ziz::GameObject* owner) {
    // This kind can arrive without a payload, so one is made here before the fields are filled.
    if (!m.payload)
        CreateKind30Payload(&m, nullptr);
    auto* p = Payload<MeshParticleController>(m);
    std::uint32_t source = 0, parameter = 0, options = 0;
    if (!in.U32(source) || !in.U32(parameter) || !in.U32(options))
        return false;
    p->parameter = parameter;
    p->optionBits = options;
    p->vertices.reset();
    // With a nonzero source, option bits 2 and 1 each add one byte that is passed over. With both
    // set, options 6, two bytes are skipped.
    if (source != 0 && (options & 4) && !in.Skip(1))
        return false;
    if (source != 0 && (options & 2) && !in.Skip(1))
        return false;
    // Whether a vertex list is expected depends on the owner's visual and not on the section
    // alone. The owner's graphic must therefore be attached before this runs; without it a list
    // that is in the data would not be read, and its count would be taken for the key.
    const bool mesh = owner && owner->visual && HasMeshVertices(owner->visual->graphicTree);
    if (source == 1 && (options & 6) && mesh) {
        std::uint32_t count = 0;
        if (!in.U32(count) || !in.HasItems(count, 2))
            return false;
        // The indices are built in a fresh shared vector and attached afterwards, so a holder of
        // an earlier list keeps it unchanged.
        auto vertices = std::make_shared<std::vector<std::uint16_t>>(count);
        for (std::uint16_t& v : *vertices)
            in.U16(v);
        p->vertices = std::move(vertices);
    }
    std::uint32_t key = 0;
    if (!in.U32(key))
        return false;
    m.resourceSlot = nullptr;
    // Option bit 5 suppresses the load. The key has been consumed by then, so the cursor does not
    // depend on the bit.
    if (!(options & 0x20) && IsKey(key))
        QueueObject(key, &m.resourceSlot);
    return true;
}

// Kind 32.
bool ReadHalo(SectionCursor& in, Modifier& m) {
    auto* h = Payload<HaloController>(m);
    std::uint32_t mode = 0;
    if (!h || !in.U32(mode))
        return false;
    HaloController read = *h;
    read.mode = mode;
    // Modes below 3 have two additional words, which are passed over, so the section is 48 bytes
    // for them and 40 for the others. The copy is written back after the last field has been read.
    const bool extra = mode < 3;
    std::uint32_t five[5];
    std::uint32_t key = 0;
    if (!in.U32(read.field3) || (extra && !in.Skip(4)) || !in.U32(read.field4) || (extra && !in.Skip(4)) ||
        !in.U32(read.field10) || !ReadWords(in, five, 5) || !in.U32(key))
        return false;
    read.field5 = five[0];
    read.field6 = five[1];
    read.field7 = five[2];
    read.field8 = five[3];
    read.field9 = five[4];
    read.graphicKey = static_cast<std::int32_t>(key);
    *h = read;
    m.resourceSlot = nullptr;
    // Here all ones alone means no graphic; a key of zero is queued.
    if (key != 0xFFFFFFFFu)
        QueueGraphic(key, &m.resourceSlot);
    return true;
}

// Kind 35.
bool ReadVoiceSet(SectionCursor& in, Modifier& m, const SectionContext& c) {
    auto* set = Payload<MovieAudioVoiceSet>(m);
    std::uint32_t id = 0, count = 0;
    if (!set || !in.Skip(4) || !in.U32(id) || !in.U32(count) || !in.HasItems(count, 4))
        return false;
    set->id = id;
    set->voiceIds.assign(count, 0);
    for (std::uint32_t& voice : set->voiceIds) {
        std::uint32_t raw = 0;
        in.U32(raw);
        // The ids are translated as they are stored, so the message below and later users of the
        // payload get the same translated list.
        voice = TranslateVoiceId(raw, c.game, c.pack);
    }
    // The message goes out when the audio session is ready. Otherwise the ids remain in the
    // payload and nothing is queued from here.
    if (Audio::Session::IsReady())
        Audio::Session::QueueVoiceMessage(set->id, set->voiceIds.data(),
                                          static_cast<std::uint32_t>(set->voiceIds.size()), c.game == 0);
    return true;
}

// Kind 36.
bool ReadResourceItem(SectionCursor& in, Modifier& m) {
    auto* item = Payload<RoomPortalPayload>(m);
    std::uint32_t version = 0;
    if (!item || !in.U32(version))
        return false;
    // Starting from the current values means a version 0 section, which is just its version word,
    // writes the same four values back.
    std::uint32_t words[4] = {item->mode, item->key, item->value, item->flags};
    if (version != 0 && !ReadWords(in, words, 4))
        return false;
    std::uint32_t key = 0xFFFFFFFFu;
    // The extra key is present from version 2 on and with mode 0. In the other cases it keeps the
    // all-ones default, so no list is loaded.
    if (version >= 2 && words[0] == 0 && !in.U32(key))
        return false;
    item->version = version;
    item->mode = words[0];
    item->key = words[1];
    item->value = words[2];
    item->flags = words[3];
    if (version >= 2 && words[0] == 0)
        item->resourceIndex = static_cast<std::int32_t>(key);
    // A real list key takes the place of both words read above: key becomes the list's own, and
    // value becomes the request system's current key as it stands after the enqueue.
    if (key != 0xFFFFFFFFu) {
        item->key = key;
        m.resourceSlot = nullptr;
        Requests::Enqueue(key, Resource::ObjectListHolderSlot(&m.resourceSlot), Resource::LoadObjectList,
                          Requests::LoadFlag);
        item->value = Requests::CurrentKey();
    }
    return true;
}

// Kinds 38 and 43.
bool ReadHandleBinding(SectionCursor& in, Modifier& m) {
    auto* binding = Payload<HandleBinding>(m);
    std::uint32_t key = 0;
    if (!binding || !in.Skip(4) || !in.U32(key))
        return false;
    binding->handle = HandleFor(key);
    QueueObject(key, nullptr);
    // Set after a complete read, unlike kinds 7 and 42, which set it first.
    m.flags |= ModifierActive;
    return true;
}

// Kind 39: the settings and the portals, each key queued into its portal slot.
bool ReadPostFxVolume(SectionCursor& in, Modifier& m, const SectionContext& c) {
    auto* volume = Payload<PostFxVolume>(m);
    const std::uint8_t* at = in.At();
    std::vector<std::uint32_t> keys;
    FX::ScreenEffects::ZoneSettings settings;
    if (!volume || !FX::ScreenEffects::ReadZoneListSection(settings, keys, c.game, at, c.end))
        return false;
    in.Skip(static_cast<std::uint64_t>(at - in.At()));
    // Withdraws the pending requests whose slots lie inside this record, given as the address
    // range from volume to volume + 1. This must precede clearing the portals, or a load from an
    // earlier read could still arrive in a slot that now belongs to a new key.
    Requests::WithdrawSlots(volume, volume + 1);
    volume->settings = settings;
    volume->portalCount = static_cast<std::uint32_t>(keys.size());
    std::fill(std::begin(volume->portals), std::end(volume->portals), nullptr);
    if (c.owner)
        c.owner->bytes.cameraZone = 1;
    for (std::size_t i = 0; i < keys.size(); ++i)
        Requests::Enqueue(keys[i], &volume->portals[i], Resource::LoadGameObject);
    return true;
}

// Kind 40: the shape, and from version 2 the two ranges and the extra time; the record changes only when
// the whole section reads.
bool ReadBoundary(SectionCursor& in, Modifier& m, const SectionContext& c) {
    auto* boundary = Payload<PostFxBoundary>(m);
    std::uint32_t version = 0;
    std::uint8_t shape = 0;
    if (!boundary || !in.U32(version) || !in.U8(shape))
        return false;
    PostFxBoundary read = *boundary;
    // Shapes 0 to 2 are kept and any larger byte becomes 3, so 7 is stored as 3.
    read.shape = shape <= 2 ? shape : 3;
    if (version >= 2) {
        std::uint8_t options = 0;
        if (!in.U8(options))
            return false;
        PostFxRange* ranges[2] = {&read.first, &read.second};
        for (int r = 0; r < 2; ++r) {
            FX::ScreenEffects::ZoneBlendRecord record;
            const std::uint8_t* at = in.At();
            if (!FX::ScreenEffects::ReadZoneBlendRecord(record, version, c.game, at, c.end))
                return false;
            in.Skip(static_cast<std::uint64_t>(at - in.At()));
            *ranges[r] = {record.threshold,
                          record.fadeIn,
                          record.fadeOut,
                          record.hold,
                          static_cast<std::uint8_t>((options >> r) & 1u),
                          record.effect};
        }
        if (!in.F32(read.extraTime))
            return false;
    }
    *boundary = read;
    return true;
}

// Kind 41: the radii, the target (queued into the record's target slot) and the settings.
bool ReadDistancePostFx(SectionCursor& in, Modifier& m, const SectionContext& c) {
    auto* distance = Payload<DistancePostFx>(m);
    const std::uint8_t* at = in.At();
    FX::ScreenEffects::ZoneSettings settings;
    float inner = 0.0f, outer = 0.0f;
    std::uint32_t key = 0;
    if (!distance || !FX::ScreenEffects::ReadZoneLinkSection(settings, inner, outer, key, c.game, at, c.end))
        return false;
    in.Skip(static_cast<std::uint64_t>(at - in.At()));
    distance->settings = settings;
    distance->innerRadius = inner;
    distance->outerRadius = outer;
    // The same withdrawal as for the portals, here over the one target pointer, so a late load for
    // the old key cannot overwrite the new target.
    Requests::WithdrawSlots(&distance->target, &distance->target + 1);
    distance->target = nullptr;
    Requests::Enqueue(key, &distance->target, Resource::LoadGameObject);
    return true;
}

// Kind 42.
bool ReadOscillation(SectionCursor& in, Modifier& m) {
    m.flags |= ModifierActive;
    auto* osc = Payload<Oscillation>(m);
    std::uint32_t present = 0;
    if (!osc || !in.U32(present))
        return false;
    // A zero word ends the section: the settings stay as they were, and the modifier is active all
    // the same.
    if (present == 0)
        return true;
    std::uint32_t options = 0;
    if (!in.U32(options))
        return false;
    Oscillation read = *osc;
    read.mode = (options >> 3) & 1u;
    for (int axis = 0; axis < 3; ++axis) {
        // Bits 0 to 2 switch the axes and bit 3 is the mode. An axis that is off has no bytes in
        // the section and keeps its numbers, while one that is on takes 16. Options 5 thus turns
        // on axes 0 and 2 and is followed by 32 bytes.
        read.axes[axis].on = (options >> axis) & 1u;
        if (!read.axes[axis].on)
            continue;
        if (!in.F32(read.axes[axis].amplitude) || !in.Skip(8) || !in.F32(read.axes[axis].speed))
            return false;
    }
    *osc = read;
    return true;
}

// Kind 44.
bool ReadParticleSource(SectionCursor& in, Modifier& m) {
    auto* p = Payload<ParticleSourceController>(m);
    std::uint32_t w[9];
    if (!p || !ReadWords(in, w, 9))
        return false;
    // Words 0, 4 and 5 are consumed with the rest but not stored.
    p->firstFlag = w[1] & 1u;
    p->secondFlag = (w[1] >> 2) & 1u;
    p->firstPair[0] = w[2];
    p->firstPair[1] = w[3];
    p->secondPair[0] = w[6];
    p->secondPair[1] = w[7];
    p->source = HandleFor(w[8]);
    QueueObject(w[8], nullptr);
    m.flags |= ModifierActive;
    return true;
}

// Kind 46.
bool ReadTrailRender(SectionCursor& in, Modifier& m) {
    auto* t = Payload<TrailRenderFx>(m);
    std::uint32_t version = 0;
    if (!t || !in.U32(version))
        return false;
    TrailRenderFx read = *t;
    read.version = version;
    if (version != 0) {
        std::uint32_t w[12];
        if (!ReadWords(in, w, 12))
            return false;
        read.field1 = w[0];
        std::copy(w + 1, w + 4, read.fields2to4);
        read.field5 = w[4];
        read.field8 = w[5];
        read.field9 = w[6];
        read.field15 = w[7];
        read.field16 = w[8];
        read.field10 = w[9];
        read.field17 = w[10];
        // Version 1 has no values for fields 11 to 14: the first becomes zero and the others
        // repeat fields 8 to 10. Later versions take field 11 from the twelfth word and read three
        // more, so the key sits twelve bytes further on.
        if (version == 1) {
            read.field11 = 0;
            read.field12 = read.field8;
            read.field13 = read.field9;
            read.field14 = read.field10;
        } else {
            std::uint32_t more[3];
            read.field11 = w[11];
            if (!ReadWords(in, more, 3))
                return false;
            read.field12 = more[0];
            read.field13 = more[1];
            read.field14 = more[2];
        }
        std::uint32_t key = 0;
        if (!in.U32(key))
            return false;
        m.resourceSlot = nullptr;
        if (IsKey(key))
            QueueGraphic(key, &m.resourceSlot);
    }
    // Runs on the copy for every version, version 0 included, and before it is moved into the
    // payload.
    PlaceTrailFields(read);
    *t = std::move(read);
    return true;
}

// The follow chain (14) and the pendulum kinds (22, 33, 34); a swing set queues its children's loads.
bool ReadPendulumOrGroup(SectionCursor& in, Modifier& m, const SectionContext& c) {
    // The payload is tested before each dereference, and ok stays false without one. The keys list
    // is filled by the last case, so the queueing loop does nothing for the other kinds.
    const std::uint8_t* at = in.At();
    bool ok = false;
    std::vector<std::uint32_t> keys;
    switch (m.kind) {
    case 14:
        // This reader is told whether the layout is full, while the three below are told whether
        // it is compact, so the flag is inverted between them.
        ok = m.payload && ReadObjectGroupSection(*Payload<ObjectGroup>(m), at, c.end, c.full, c.game);
        break;
    case 22:
        ok = m.payload && ReadPendulumAttachmentSection(*Payload<PendulumAttachment>(m), at, c.end, !c.full);
        break;
    case 33:
        ok = m.payload && ReadKind33Section(*Payload<std::vector<BonePendulum>>(m), at, c.end, !c.full);
        break;
    default:
        ok = m.payload && ReadKind34Section(*Payload<SwingSet>(m), at, c.end, !c.full, keys);
        break;
    }
    if (!ok)
        return false;
    for (std::uint32_t key : keys)
        QueueObject(key, nullptr);
    return in.Skip(static_cast<std::uint64_t>(at - in.At()));
}

// The segment chain (48): its graphic object loads into the controller, which takes its use later.
bool ReadSegmentChain(SectionCursor& in, Modifier& m) {
    auto* chain = Payload<SegmentChain::Controller>(m);
    const std::uint8_t* at = in.At();
    std::uint32_t key = SegmentChain::NoGraphicKey;
    if (!chain || !SegmentChain::ReadSection(*chain, at, in.At() + in.Left(), key))
        return false;
    // The graphic is delivered into the controller itself, so the controller must not move or be
    // freed while the request is pending.
    if (key != SegmentChain::NoGraphicKey)
        Requests::Enqueue(key, &chain->graphic, Resource::LoadGraphicObject);
    return in.Skip(static_cast<std::uint64_t>(at - in.At()));
}

// The kinds whose layouts belong to their own code: the reader, and the bytes skipped before it in the
// full layout.
bool ReadOwnKind(SectionCursor& in, Modifier& m, const SectionContext& c) {
    // Each reader advances moved while at keeps the start, and the difference is consumed at the
    // end. On failure the cursor has not left the start of the section.
    const std::uint8_t* at = in.At();
    const std::uint8_t* moved = at;
    std::vector<std::uint32_t> keys;
    if (m.kind == 21 || m.kind == 24 || m.kind == 27) {
        if (!ReadEnvironmentSection(m, moved, c.end))
            return false;
    } else if (m.kind == HangingChainKind) {
        auto* chain = PayloadAs<ConstraintController>(m);
        if (!chain || !ReadConstraintSection(*chain, moved, c.end))
            return false;
    } else if (m.kind == ChainDeformation::Kind) {
        auto* chain = PayloadAs<ChainDeformation::Deformation>(m);
        if (!chain || !ChainDeformation::ReadSection(*chain, moved, c.end, !c.full))
            return false;
    } else if (m.kind == ModelInstances::Kind) {
        if (!ReadModelInstancesSection(m, moved, c.end, keys))
            return false;
        for (std::uint32_t key : keys)
            if (IsKey(key))
                QueueObject(key, nullptr); // the models load with the world; their handles bind then
    } else if (!ReadOwnKindSection(m, c.full, moved, c.end, c.owner, keys)) {
        return false;
    }
    in.Skip(static_cast<std::uint64_t>(moved - at));
    return true;
}

} // namespace

// Dispatches on the modifier's kind, and each case leaves the cursor at the end of what it read. A
// negative result means failure. Success is 0, except for kind 5 in the full layout, which gives
// 4, so callers must test for a negative result and not for nonzero.
int ReadSection(SectionCursor& in, Modifier& m, const SectionContext& c) {
    const std::uint8_t* start = in.At();
    // Unless a case clears this, the section's bytes are also copied into the modifier, starting
    // rawFrom bytes in.
    bool keepRaw = true;
    std::size_t rawFrom = 0;
    bool ok = false;
    switch (m.kind) {
    case 1: {
        auto* deformer = Payload<FX::WaveDeformation::Deformer>(m);
        const std::uint8_t* at = in.At();
        ok = deformer && FX::WaveDeformation::ReadSection(*deformer, at, c.end);
        if (ok)
            in.Skip(static_cast<std::uint64_t>(at - in.At()));
        break;
    }
    case 9: {
        auto* trail = Payload<Trail>(m);
        std::uint32_t key = 0;
        ok = trail && (!c.full || in.Skip(4));
        // Taken after the skip above, because the trail reader must start behind the full layout's
        // leading word.
        const std::uint8_t* at = in.At();
        ok = ok && ReadTrailSection(*trail, at, c.end, key);
        if (ok) {
            in.Skip(static_cast<std::uint64_t>(at - in.At()));
            if (IsKey(key))
                Requests::Enqueue(key, &trail->graphicObject, Resource::LoadGraphicObject);
        }
        keepRaw = false;
        break;
    }
    case 5:
        if (c.full && !in.Skip(4))
            return -1;
        // This kind has no settings, just the flag. It returns directly, so raw bytes kept from an
        // earlier section are not replaced.
        m.flags |= ModifierActive;
        return c.full ? 4 : 0;
    case 6:
        ok = ReadShadow(in, m, c);
        break;
    case 7:
        ok = ReadObjectLink(in, m);
        break;
    case 13:
        ok = ReadAttachment(in, m, c);
        // Dropping the full layout's leading word makes the kept bytes the same length in both
        // layouts: 24 - 4 = 20, which equals the compact section.
        rawFrom = c.full ? 4 : 0;
        break;
    case 15:
        ok = ReadSpatialSound(in, m, c);
        break;
    case 16:
        ok = ReadKind16(in, m, c);
        break;
    case 18: {
        auto* tether = Payload<Tether>(m);
        const std::uint8_t* at = in.At();
        std::uint32_t key = 0;
        ok = tether && ReadTetherSection(*tether, at, c.end, key, !c.full);
        if (ok) {
            in.Skip(static_cast<std::uint64_t>(at - in.At()));
            if (IsKey(key))
                QueueObject(key, nullptr); // the anchor loads with the world
        }
        rawFrom = c.full ? 4 : 0;
        break;
    }
    case 19:
        ok = ReadSpring(in, m);
        break;
    case 23:
        ok = ReadSurface(in, m, c);
        keepRaw = false;
        break;
    case 25: {
        auto* link = Payload<ThreeLinkController>(m);
        // Twelve bytes are passed over before the one finite float. The active flag below is set
        // whether or not this succeeds.
        ok = link && in.Skip(12) && in.F32(link->reachFactor);
        m.flags |= ModifierActive;
        break;
    }
    case 14:
    case 22:
    case 33:
    case 34:
        ok = ReadPendulumOrGroup(in, m, c);
        break;
    case 26: {
        auto* scale = Payload<ScaleFactors>(m);
        float f[9];
        // The section is 40 bytes: a skipped word, then three floats each for minimum, maximum and
        // frequency.
        ok = scale && in.Skip(4) && in.Floats(f, 9);
        if (ok) {
            std::copy(f, f + 3, scale->minimum);
            std::copy(f + 3, f + 6, scale->maximum);
            std::copy(f + 6, f + 9, scale->frequency);
            // The run-time state restarts together with the new settings, so no scale from the old
            // ones is carried over.
            std::fill(scale->previousScale, scale->previousScale + 3, 0.0f);
            scale->applied = 0;
            m.flags |= ModifierActive;
        }
        break;
    }
    case 28:
        ok = ReadFxController(in, m, c, start);
        keepRaw = false; // sub-kind 0 keeps its own
        break;
    case 30:
        ok = ReadMeshParticles(in, m, c.owner);
        break;
    case 32:
        ok = ReadHalo(in, m);
        break;
    case 35:
        ok = ReadVoiceSet(in, m, c);
        break;
    case 36:
        ok = ReadResourceItem(in, m);
        break;
    case 37: {
        auto* animator = Payload<ValueAnimator>(m);
        const std::uint8_t* at = in.At();
        ok = animator && ReadKind37Section(*animator, at, c.end);
        if (ok) {
            in.Skip(static_cast<std::uint64_t>(at - in.At()));
            // This kind is switched off by reading its section, where several others are switched
            // on.
            m.flags &= ~ModifierActive;
        }
        keepRaw = false;
        break;
    }
    case 38:
    case 43:
        ok = ReadHandleBinding(in, m);
        break;
    case 39:
        ok = ReadPostFxVolume(in, m, c);
        keepRaw = false;
        break;
    case 40:
        ok = ReadBoundary(in, m, c);
        keepRaw = false;
        break;
    case 41:
        ok = ReadDistancePostFx(in, m, c);
        break;
    case 42:
        ok = ReadOscillation(in, m);
        break;
    case 44:
        ok = ReadParticleSource(in, m);
        break;
    case 45: {
        auto* curve = Payload<KeyedCurve>(m);
        const std::uint8_t* at = in.At();
        std::uint32_t key = 0;
        ok = curve && ReadKeyedCurveSection(*curve, c.owner, at, c.end, key);
        if (ok) {
            in.Skip(static_cast<std::uint64_t>(at - in.At()));
            m.flags |= ModifierActive;
            if (IsKey(key))
                QueueObject(key, nullptr);
        }
        break;
    }
    case 46:
        ok = ReadTrailRender(in, m);
        break;
    case 48:
        ok = ReadSegmentChain(in, m);
        keepRaw = false;
        break;
    case 49: {
        auto* collider = Payload<EllipsoidCollider>(m);
        float f[6];
        // A skipped word and six finite floats, 28 bytes, read into a local array so that a NaN or
        // infinity among them leaves the collider unchanged.
        ok = collider && in.Skip(4) && in.Floats(f, 6);
        if (ok)
            std::copy(f, f + 6, collider->values);
        break;
    }
    case 50:
        // Nothing is interpreted for this kind; its 20 or 8 bytes survive as the raw copy made
        // below.
        ok = in.Skip(c.full ? 20 : 8);
        break;
    default:
        ok = ReadOwnKind(in, m, c);
        break;
    }
    if (!ok)
        return -1;
    if (keepRaw) {
        const std::size_t size = static_cast<std::size_t>(in.At() - start);
        // Limits the offset to the section's length, so the range handed to assign can never start
        // behind its end.
        const std::size_t from = rawFrom <= size ? rawFrom : size;
        m.rawBytes.assign(start + from, in.At());
    }
    return 0;
}

int ReadPayload(Resource::GameResourceLoader& loader, const std::uint8_t*& cursor, const std::uint8_t* end,
                std::uint32_t kind, Modifier* modifier, vur::ziz::GameObject* object) {
    // On this early failure the cursor is left alone. A cursor equal to end is accepted, and the
    // reads then fail on the missing bytes.
    if (!modifier || !cursor || cursor > end)
        return -1;
    // A streaming loader decides two things at once: the compact layout is used, and sound and
    // voice ids are translated as pack ids.
    const bool pack = loader.IsStreaming();
    SectionContext context{!pack, pack, Core::CurrentGame(), object, end};
    SectionCursor in(cursor, end);
    (void)kind; // the modifier's own kind, after the kind-47 rule
    const int result = ReadSection(in, *modifier, context);
    cursor = in.At(); // past the section, or where the reader stopped
    return result;
}

} // namespace Engine::World::Components
