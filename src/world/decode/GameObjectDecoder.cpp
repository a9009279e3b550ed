/*
 * Builds a game object from a tagged buffer by running one cursor through its sections.
 * DecodeGameObject checks the header, allocates the object from the mask and hands Decode a
 * context that the section readers share. They all advance the same cursor, so each must consume
 * exactly its own bytes; Decode confirms this by requiring the cursor to stop at the end. Keys of
 * other resources become requests holding addresses of slots in the object, which is why a failed
 * decode has to deal with the queue as well as the object.
 */
#include "world/decode/GameObjectDecoder.h"

#include "core/AppState.h"
#include "core/LittleEndian.h"
#include "render/ObjectVisual.h"
#include "resources/BoundedReader.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/decode/GameObjectSections.h"
#include "world/decode/ReaderUtilities.h"
#include "world/decode/TypedRecords.h"
#include "world/decode/VisualRecords.h"
#include "world/objects/ObjectRegistry.h"

#include <cstdio>
#include <cstring>
#include <span>

namespace Engine::Resource {

namespace {

namespace ObjectBits = vur::ziz::ObjectFlags;
constexpr std::size_t TransformBytes = World::TransformRecordBytes;

// A serialized transform with its classification word: the word's flags (bits 0x30 refused).
void ReadClassifiedTransform(GaoCursor& in, World::TransformValue& target) {
    // The fixed-size span below is made from a bare pointer and checks nothing itself, so the
    // bytes must be known to be there first.
    in.Require(TransformBytes);
    World::ReadTransformRecord(target.matrix, target.flags,
                               std::span<const std::uint8_t, TransformBytes>(in.at, TransformBytes));
    in.at += TransformBytes;
}

void ReadStateFlags(GaoCursor& in, vur::ziz::GameObject& object, std::uint32_t mask) {
    // Keeps just the bits a resource may set; the low seven, for example, are cleared whatever was
    // stored.
    std::uint32_t word = in.U32() & 0x7B90FF80u;
    // An object with both a behaviour and a scripted section gets this bit whatever was stored. It
    // is added before the flags are loaded, so the block at the end is not entered for such an
    // object.
    if ((mask & ObjectBits::Behaviour) && (mask & ObjectBits::Scripted))
        word |= vur::ziz::StateBits::TracksOverlaps;
    object.LoadStateFlags(word);
    // The current states start as copies of the starting ones, so this has to follow
    // LoadStateFlags.
    object.state.hidden = object.state.startsHidden;
    object.state.removed = object.state.startsRemoved;
    // Keeping overlaps implies tracking them. If just the first bit was stored, the second is
    // added directly to the state word and the contacts are prepared here.
    if ((word & vur::ziz::StateBits::KeepsOverlaps) && !(word & vur::ziz::StateBits::TracksOverlaps)) {
        object.stateWord |= vur::ziz::StateBits::TracksOverlaps;
        object.PrepareContacts();
    }
}

void ReadHeaderBytes(GaoContext& c) {
    GaoCursor& in = c.cursor;
    vur::ziz::GameObject& object = c.object;
    // The low four bits are dropped. Bits 0x10 and 0x20 later choose the form of the handle link,
    // so the header must be read before the behaviour section.
    object.headerFlags = in.U8() & 0xF0;
    const std::uint8_t detail = in.U8();
    // A stored 0 stands for 16; in the same way, a view byte of 0xFF stands for 0 below.
    object.headerValue = detail == 0 ? 16 : detail;
    if (c.full)
        in.Skip(2);

    in.Require(4);
    object.viewClass = object.baseViewClass = in.U8();
    const std::uint8_t view = in.U8();
    object.viewValue = view == 0xFF ? 0 : view;
    std::uint8_t kind = in.U8();
    in.Skip(1);
    // In game 2, bit 4 of the kind byte is a separate flag and is removed from the kind. A byte of
    // 0x15 gives segmentChain 1, kindBit2 1 and kindBits 0x01; in another game it leaves
    // segmentChain alone and gives kindBits 0x11.
    if (c.game == 2) {
        object.segmentChain = (kind >> 4) & 1;
        kind &= static_cast<std::uint8_t>(~0x10u);
    }
    object.kindBit2 = (kind >> 2) & 1;
    object.kindBits = kind & static_cast<std::uint8_t>(~0x04u);
}

// Unlike ReadClassifiedTransform, this takes only the matrix from the record and works the flags
// out from it. The cursor still moves by the whole record.
void ReadWorldTransform(GaoContext& c) {
    GaoCursor& in = c.cursor;
    vur::ziz::GameObject& object = c.object;
    in.Require(TransformBytes);
    World::TransformValue& world = object.worldTransform;
    std::memcpy(world.matrix.m, in.at, sizeof world.matrix.m);
    in.at += TransformBytes;
    Math::Transform::Classify(world.flags, world.matrix);
    // Follows Classify, whose flag it tests, and precedes the copy below, so that the initial
    // transform gets the cleared elements too.
    if (!world.flags.hasScale)
        world.matrix.m[0][3] = world.matrix.m[1][3] = world.matrix.m[2][3] = 0.0f;
    if (object.flagWord & ObjectBits::InitialTransform)
        object.initialTransform = world;
    if (c.full)
        in.Skip(4);
}

void ReadBox(GaoCursor& in, float (&box)[6]) {
    in.Require(24);
    for (float& value : box)
        value = in.F32();
}

void ReadAnimatedSection(GaoContext& c, std::uint32_t mask) {
    GaoCursor& in = c.cursor;
    vur::ziz::AnimationState& animation = c.object.animation;
    in.Require(12);
    for (std::uint32_t& value : animation.loadedValues)
        value = in.U32();
    if (c.version >= 2) {
        const std::uint32_t count = in.U32();
        // An entry takes at least its presence word, 4 bytes. The product is formed in size_t
        // because in 32 bits a count of 0x40000000 times 4 would wrap to 0 and pass.
        in.Require(4 * static_cast<std::size_t>(count));
        if (count != 0) {
            auto& visuals = animation.animationVisuals;
            // The vector holds bare pointers, so visuals beyond the new count are deleted before
            // the resize drops them: with 5 held and a count of 3, entries 3 and 4 go. A count of
            // 0 does not get here and leaves the list as it was.
            for (std::size_t i = count; i < visuals.size(); ++i)
                World::DeleteObjectVisual(visuals[i]);
            visuals.resize(count, nullptr);
            for (Render::ObjectVisual*& entry : visuals) {
                // A zero word means that no record follows, and the entry keeps what it had.
                if (in.U32() == 0)
                    continue;
                World::DeleteObjectVisual(entry);
                // Stored in the list before its record is read, so a truncated record leaves the
                // visual with the object rather than leaking it.
                entry = new Render::ObjectVisual();
                entry->enabled = 1;
                if (!ReadVisualRecord(c.loader, in.at, in.end, c.version, *entry))
                    ThrowGameObjectError(in.key, mask, AnimationEntriesTruncated);
            }
        }
    }
    const std::uint32_t setList = in.U32();
    if (ValidKey(setList))
        Requests::Enqueue(setList, &c.object.animation.playback.slots, LoadAnimationSetList);
}

// The section has two forms after the count: pairs of object key and bone index, or plain
// transforms. The count is kept for both, zero included.
void ReadChildrenSection(GaoContext& c, std::uint32_t mask) {
    GaoCursor& in = c.cursor;
    vur::ziz::GameObject& object = c.object;
    const std::uint32_t count = in.U32();
    object.childTransformCount = count;
    if (count == 0)
        return;
    if (mask & ObjectBits::ChildObjects) {
        in.Require(8 * static_cast<std::size_t>(count));
        // The lists get their final size before the first request, because growing childObjects
        // later would invalidate the slot addresses already queued.
        object.childObjects.assign(count, nullptr);
        object.childBoneIndices.assign(count, 0);
        object.resolvedChildren.assign(count, nullptr);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t key = in.U32();
            if (key != NoKey)
                Requests::Enqueue(key, &object.childObjects[i], LoadGameObject);
            // The index is stored even for a child without a key, so it is read outside the test.
            object.childBoneIndices[i] = in.U32();
        }
        return;
    }
    // In the full layout a child has 64 further bytes, which are skipped. Dividing the remaining
    // bytes by this size avoids a product that could overflow, and the test comes before the
    // resize so that a bad count allocates nothing.
    const std::size_t each = c.full ? TransformBytes + 64 : TransformBytes;
    if (static_cast<std::size_t>(in.end - in.at) / each < count)
        ThrowGameObjectError(in.key, mask, ChildTransformsTruncated);
    object.childTransforms.resize(count);
    for (World::TransformValue& child : object.childTransforms) {
        ReadClassifiedTransform(in, child);
        if (c.full)
            in.Skip(64);
    }
}

void ReadHierarchySections(GaoContext& c, std::uint32_t mask) {
    GaoCursor& in = c.cursor;
    vur::ziz::GameObject& object = c.object;
    if (mask & ObjectBits::Visual) {
        if (!object.visual)
            object.visual = World::Objects::NewObjectVisual();
        if (!ReadVisualRecord(c.loader, in.at, in.end, c.version, *object.visual))
            ThrowGameObjectError(in.key, mask, VisualSetTruncated);
    }
    if (mask & ObjectBits::Attached) {
        const std::uint32_t parent = in.U32();
        if (parent != NoKey) {
            // One key fills two slots, so it is queued twice. The local transform after it is
            // stored even when there is no parent key.
            Requests::Enqueue(parent, &object.parent, LoadGameObject);
            Requests::Enqueue(parent, &object.attachParent, LoadGameObject);
        }
        ReadClassifiedTransform(in, object.localTransform);
    }
    if (mask & ObjectBits::Animated)
        ReadAnimatedSection(c, mask);
    if (mask & ObjectBits::Children)
        ReadChildrenSection(c, mask);
}

void Decode(GaoContext& c, std::uint32_t mask) {
    GaoCursor& in = c.cursor;
    vur::ziz::GameObject& object = c.object;
    // From version 2 the name comes first; before that it is the last field, read at the end of
    // this function.
    if (c.version >= 2)
        in.ReadString(object.name);
    ReadStateFlags(in, object, mask);
    ReadHeaderBytes(c);
    ReadWorldTransform(c);
    ReadBox(in, object.bounds.working);
    // Both copies start out equal; the view box, if stored, follows as a separate box.
    std::memcpy(object.bounds.loaded, object.bounds.working, sizeof object.bounds.loaded);
    if (mask & ObjectBits::ExtraBounds)
        ReadBox(in, object.bounds.view);
    if (mask & ObjectBits::Hierarchy)
        ReadHierarchySections(c, mask);
    if (mask & ObjectBits::Behaviour)
        ReadBehaviourSection(c);
    // Either bit announces the same single key; with both set it is still read once.
    if (mask & (ObjectBits::ShapeInstance | ObjectBits::ShapeInstanceB)) {
        const std::uint32_t key = in.U32();
        if (ValidKey(key))
            Requests::Enqueue(key, &object.volumeRecord, LoadObjectVolumes);
    }
    if (mask & ObjectBits::TriangleSets) {
        const std::uint32_t key = in.U32();
        if (ValidKey(key)) {
            Requests::Enqueue(key, &object.collisionSet, LoadCollisionShapeSet);
            // Set as soon as the request is queued, so the bit may be on while the collisionSet
            // slot is still empty.
            object.stateWord |= vur::ziz::StateBits::TriangleVolume;
        }
    }
    if (c.version < 2)
        in.ReadString(object.name);
    // Bytes left over are an error too. They show that some section was read under the wrong
    // layout, even though no single read ran short.
    if (in.at != in.end) {
        char text[96];
        std::snprintf(text, sizeof text, "container ends at %zu, decoder stopped at %zu",
                      static_cast<std::size_t>(in.end - in.buffer), in.Offset());
        ThrowGameObjectError(in.key, mask, text);
    }
}

} // namespace

void* LoadGameObject(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.size() < 16)
        return nullptr;
    return DecodeGameObject(loader, Requests::CurrentKey(), bytes);
}

vur::ziz::GameObject* DecodeGameObject(GameResourceLoader& loader, std::uint32_t key,
                                       const std::vector<std::uint8_t>& buffer) {
    // The header is 16 bytes: tag at 0, version at 4, section mask at 12. The word at 8 is not
    // looked at, and the sections start at 16.
    if (buffer.size() < 16 || LoadU32(buffer.data()) != TagWord(".gao"))
        return nullptr;
    const std::uint32_t version = LoadU32(buffer.data() + 4);
    const std::uint32_t mask = LoadU32(buffer.data() + 12);
    GaoCursor cursor{buffer.data() + 16, buffer.data() + buffer.size(), buffer.data(), key, mask};

    // The object must exist before decoding, as requests take addresses inside it. From here on a
    // failure has to go through the handler below.
    vur::ziz::GameObject* object = World::Objects::AllocateWithFlags(mask);
    object->resourceKey = key;
    object->resourceKeyCopy = key;
    // The context refers to the cursor and the object rather than copying them, so the readers see
    // each other's progress.
    GaoContext context{loader, cursor, *object, version, !loader.IsStreaming(), Core::CurrentGame()};
    try {
        Decode(context, mask);
    } catch (...) {
        World::Objects::Unregister(object);
        // Requests queued into the released object must not run; a resolution empties its queue when
        // the error passes through it, a direct call empties it here.
        if (!Requests::IsResolving())
            Requests::Clear();
        throw;
    }
    return object;
}

} // namespace Engine::Resource
