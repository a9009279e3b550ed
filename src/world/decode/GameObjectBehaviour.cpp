// The behaviour section of a game object resource (mask 0x2000): object group, class word, state bits,
// AI model, animation channels, tuning values, navigation links, graphic object, linked objects, AI
// properties, the modifier chain and the handle link.
#include "ai/code/Model.h"
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/tracks/TrackState.h"
#include "navigation/NetworkResources.h"
#include "resources/BoundedReader.h"
#include "resources/GraphicObjectLoader.h"
#include "resources/Requests.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/Payloads.h"
#include "world/decode/GameObjectSections.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/GameObject.h"
#include "world/objects/StateFlags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Engine::Resource {

namespace {

namespace SectionBits = vur::ziz::ObjectFlags;
// Stands in place of the next kind at the end of a modifier chain.
constexpr std::uint32_t EndOfChain = 0xFFFFFFFFu;
constexpr std::size_t AiPropertyBytes = 92;

// The AI properties block: the byte offset of each of the 15 property words.
constexpr std::size_t AiPropertyOffsets[15] = {4, 84, 8, 12, 88, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52};

void ReadAiProperties(GaoCursor& in, vur::ziz::AiProperties& out) {
    // Checked once for the whole block: the furthest word starts at byte 88 and ends at 92. A
    // short block throws before out is changed.
    if (static_cast<std::size_t>(in.end - in.at) < AiPropertyBytes)
        ThrowGameObjectError(in.key, in.mask, AiPropertiesTruncated);
    std::uint32_t words[15];
    // The words are gathered in property order, not stored order: word 1 comes from byte 84 and
    // word 4 from byte 88. Bytes 0 to 3 and 56 to 83 are passed over unread.
    for (int i = 0; i < 15; ++i)
        words[i] = LoadU32(in.at + AiPropertyOffsets[i]);
    in.at += AiPropertyBytes;
    const auto asInt = [](std::uint32_t w) { return static_cast<std::int32_t>(w); };
    // Copies the bits rather than converting the number, so 0x3F800000 becomes 1.0.
    const auto asFloat = [](std::uint32_t w) {
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    };
    out.int1 = asInt(words[0]);
    out.value2 = words[1];
    out.int3 = asInt(words[2]);
    out.int4 = asInt(words[3]);
    out.int5 = asInt(words[4]);
    out.float6 = asFloat(words[5]);
    out.float7 = asFloat(words[6]);
    for (int i = 0; i < 3; ++i)
        out.vector8[i] = asFloat(words[7 + i]);
    for (int i = 0; i < 3; ++i)
        out.vector9[i] = asFloat(words[10 + i]);
    // These two stay plain words; unlike the linked objects of the behaviour section, no request
    // is queued for them here.
    out.object10 = words[13];
    out.object11 = words[14];
}

// The first word also decides the length: 15 or less means four words in total, 16 or more means
// six. The block is reset first, so the short form leaves no earlier values behind.
void ReadTuningValues(GaoCursor& in, vur::ziz::AttachmentBlock& block) {
    block = vur::ziz::AttachmentBlock{};
    block.index = -1;
    const std::uint32_t count = in.U32();
    block.value = count;
    block.index = static_cast<std::int32_t>(in.U32());
    const std::uint32_t second = in.U32();
    const std::uint32_t third = in.U32();
    std::memcpy(block.bytes, &second, 4);
    std::memcpy(block.bytes + 4, &third, 4);
    if (count > 15) {
        const std::uint32_t fourth = in.U32();
        const std::uint32_t fifth = in.U32();
        std::memcpy(&block.values[0], &fourth, 4);
        std::memcpy(&block.values[1], &fifth, 4);
    }
}

// The chain is stored as kind, flag word, an optional mask, payload, then the next kind or the end
// marker. There is no test for an empty chain, so call this only when at least one modifier is
// stored.
void ReadModifierChain(GaoContext& c) {
    using World::Components::Modifier;
    GaoCursor& in = c.cursor;
    vur::ziz::GameObject& object = c.object;
    std::uint32_t kind = in.U32();
    for (;;) {
        // Relies on segmentChain, which the header bytes set earlier in the decode. The payload is
        // created and read under the changed kind as well.
        if (c.game == 2 && kind == 47 && object.segmentChain)
            kind = 48;
        // The list makes room first, so that a modifier is never allocated without being listed.
        object.modifiers.push_back(nullptr);
        Modifier* modifier = World::Components::NewModifier();
        object.modifiers.back() = modifier;
        modifier->kind = kind;
        modifier->owner = &object;
        const bool created = World::Components::CreatePayload(&object, modifier);

        const std::uint32_t word = in.U32();
        bool ownMask = false;
        // Bit 0x20000000 says that a mask word follows, but only from game 1 on. For game 0 the
        // bit is ignored and no mask is read, so a wrong game number would shift the rest of the
        // stream.
        if (c.game >= 1 && (word & 0x20000000u)) {
            modifier->flags |= word & 0x22000000u;
            modifier->mask = in.U32();
            ownMask = true;
        } else {
            modifier->flags |= word & (c.game >= 1 ? 0x22000000u : 0x2000000u);
        }
        // A payload that could not be created is not read and ends in the same error. The payload
        // reader has to leave in.at just past the payload, since the next kind is taken from
        // there.
        if (!created ||
            World::Components::ReadPayload(c.loader, in.at, in.end, kind, modifier, &object) < 0) {
            char text[96];
            std::snprintf(text, sizeof text, "controller type %u at byte %zu is truncated or unsupported",
                          kind, in.Offset());
            ThrowGameObjectError(in.key, in.mask, text);
        }
        const std::uint32_t next = in.U32();
        // A modifier with its own mask is kept only if bit 0x2 is set: mask 0x6 stays, 0x5 goes.
        // It is dropped this late because its payload had to be read to reach the next kind. The
        // payload is released first, while the record still exists.
        if (ownMask && !(modifier->mask & 0x2u)) {
            World::Components::ReleasePayload(&object, modifier, 0.0f);
            object.modifiers.pop_back();
            World::Components::DestroyModifierRecord(modifier);
        }
        if (next == EndOfChain)
            return;
        kind = next;
    }
}

// Header flag 0x10 wins over 0x20. The first form takes 8 bytes from the stream; the second takes
// none and just makes an empty record of type 1. With neither flag the object's record is left
// alone.
void ReadHandleLink(GaoContext& c) {
    GaoCursor& in = c.cursor;
    vur::ziz::GameObject& object = c.object;
    if (object.headerFlags & 0x10) {
        World::DestroyHandleRecord(object.handleRecord);
        object.handleRecord = new vur::ziz::HandleRecord();
        object.handleRecordType = 0;
        in.Skip(4);
        const std::uint32_t key = in.U32();
        if (ValidKey(key))
            object.handleRecord->handle = References::AcquireByKey(key);
        // The request has no slot to fill: it gets the object loaded, while the link itself is the
        // handle acquired above.
        if (key != 0xFFFFFFFFu)
            Requests::Enqueue(key, nullptr, LoadGameObject);
    } else if (object.headerFlags & 0x20) {
        World::DestroyHandleRecord(object.handleRecord);
        object.handleRecord = new vur::ziz::HandleRecord();
        object.handleRecordType = 1;
    }
}

} // namespace

// Fields are read strictly in stored order, and several exist only for some layouts, games or mask
// bits. Each condition must match the stream, because a word read or skipped wrongly shifts
// everything after it.
void ReadBehaviourSection(GaoContext& c) {
    GaoCursor& in = c.cursor;
    vur::ziz::GameObject& object = c.object;
    const std::uint32_t mask = in.mask;

    const std::uint32_t group = in.U32();
    // The word is present in the stream either way; without the parts bit it is read and dropped.
    if ((mask & SectionBits::PartsRecord) && group != 0)
        Requests::Enqueue(group, &object.resourceSlots.partsRecord, LoadObjectGroup);
    // Read here but used near the end, where it says whether a modifier chain is stored.
    const std::uint32_t modifierFlag = in.U32();
    in.Skip(8);
    bool extraLinks = false;
    object.extraLinks = 0;
    // The word is present in both cases, but its bits count only for game 2 from version 12. Bit 0
    // announces the linked objects further down and bit 1 matters only together with it: 3 sets
    // both, 2 sets neither.
    if (c.full || c.game == 2) {
        const std::uint32_t word = in.U32();
        extraLinks = c.game == 2 && c.version >= 12 && (word & 1);
        object.extraLinks = extraLinks && (word & 2) ? 1 : 0;
    }
    if (c.full)
        in.Skip(16);
    const std::uint16_t classWord = in.U16();
    object.behaviour.packed = classWord;
    object.behaviour.packedCopy = classWord;
    object.afterBehaviourValue = 0;
    if (c.full)
        in.Skip(2);

    object.behaviour.single[0] = in.U8();
    in.Skip(1);
    const std::uint16_t stateBits = in.U16();
    World::UnpackBoolBytes(object.behaviour.settings, stateBits);
    // Setting bytes in stored order: bit 2, 3, 4, 0, 1, then 5 to 15.
    object.behaviour.settings[1] = 0;
    // By the order above, entry 3 comes from bit 0 and entry 4 from bit 1. Version 7 clears the
    // first of them, version 5 both.
    if (c.version < 8)
        object.behaviour.settings[3] = 0;
    if (c.version < 6)
        object.behaviour.settings[4] = 0;
    if (mask & SectionBits::Scripted) {
        in.Skip(4);
        const std::uint32_t model = in.U32();
        if (ValidKey(model))
            Requests::Enqueue(model, &object.aiInstance, AI::LoadModel);
    }
    if (mask & SectionBits::AnimationValues) {
        const std::uint32_t channels = in.U32();
        if (ValidKey(channels)) {
            // The record is attached to the object before the request is queued, because the slot
            // to be filled lies inside it.
            Animation::TrackState* track = Animation::CreateTrackState();
            object.animationValues = track;
            // A new record has no channel states: the object's AI reset makes them for its set.
            Requests::Enqueue(channels, &track->set, Animation::LoadChannelSet);
        }
    }
    // This bit adds a word that is not used but still has to be stepped over.
    if (mask & 0x8000000u)
        in.Skip(4);
    if (mask & SectionBits::AttachmentBlock)
        ReadTuningValues(in, object.attachment);
    if (mask & SectionBits::Navigation) {
        const std::uint32_t links = in.U32();
        if (ValidKey(links))
            Requests::Enqueue(links, &object.resourceSlots.navigation, Navigation::ReadLinks);
    }
    if (mask & SectionBits::Light) {
        const std::uint32_t graphic = in.U32();
        if (ValidKey(graphic))
            Requests::Enqueue(graphic, &object.resourceSlots.graphicTree, LoadGraphicObject);
    }
    if (extraLinks) {
        // Checks the four keys together, so a short section throws before the first of these
        // requests is queued.
        in.Require(16);
        for (vur::ziz::GameObject*& linked : object.resourceSlots.objects)
            Requests::Enqueue(in.U32(), &linked, LoadGameObject);
    }
    if (mask & SectionBits::FeatureBlock)
        ReadAiProperties(in, object.aiProperties);
    if (modifierFlag != 0)
        ReadModifierChain(c);
    // Called whatever the mask says, since the header flags decide whether there is anything to
    // read.
    ReadHandleLink(c);
}

} // namespace Engine::Resource
