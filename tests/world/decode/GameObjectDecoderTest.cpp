/*
 * Checks how bytes built by GaoWriter turn into a vur::ziz::GameObject. Tests of fields and errors
 * held in the object's own bytes call DecodeGameObject directly on a loader made without an
 * archive. Tests that follow references write an archive and go through Load, which queues a
 * request and resolves the queue, so linked objects exist when the fields are compared. The mask
 * selects optional sections, while the version and game index change how some are read. Live
 * objects, queued requests and the game index are shared state, so the failure tests also check
 * what a refused decode leaves behind.
 */
#include "world/decode/GameObjectDecoder.h"

#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/decode/ObjectResourceFixture.h"

#include <cstring>
#include <stdexcept>

namespace Res = Engine::Resource;
using namespace Karnwick::Testing;

namespace {

constexpr std::uint32_t GaoKey = 0x100;
constexpr std::uint32_t GaoOtherKey = 0x200;
constexpr std::uint32_t GaoGroupKey = 0x300;
constexpr std::uint32_t GaoListKey = 0x301;
constexpr std::uint32_t GaoChannelKey = 0x400;
// The stored three bytes that the decoder's messages carry in place of a dash.
const std::string Dash = "\xC3\xA2\xE2\x82\xAC\xE2\x80\x9D";

using GameObjectDecoder = ObjectResourceTest;

// Leaves the mask and the optional sections at the writer's defaults, so the result serves as a
// minimal valid object or as a link target.
std::vector<std::uint8_t> Plain(bool full, std::uint32_t version = 12) {
    GaoWriter gao(full);
    gao.version = version;
    return gao.Bytes();
}

// Decodes bytes directly (full layout) and returns the error text, or "" when it decoded.
std::string DecodeError(Res::GameResourceLoader& loader, std::uint32_t key,
                        const std::vector<std::uint8_t>& bytes) {
    try {
        // The returned object is ignored, so a quiet null result gives "" just as a successful
        // decode does. Tests that care about the difference must call the decoder themselves.
        Res::DecodeGameObject(loader, key, bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST_F(GameObjectDecoder, ShortOrUntaggedResourcesAreNullWithoutError) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    std::vector<std::uint8_t> bytes = Plain(true);
    // One byte less than the 16 that are read before the first length error: this cut gives null,
    // whereas the 18-byte cut in FailuresNameKeyAndMaskAndReleaseTheObject throws at byte 16.
    const std::vector<std::uint8_t> fifteen(bytes.begin(), bytes.begin() + 15);
    std::vector<std::uint8_t> wrongTag = bytes;
    wrongTag[0] = 'x';
    EXPECT_EQ(Res::DecodeGameObject(*loader, GaoKey, fifteen), nullptr);
    EXPECT_EQ(Res::DecodeGameObject(*loader, GaoKey, wrongTag), nullptr);
    EXPECT_TRUE(Engine::World::Objects::LiveList().empty());
}

TEST_F(GameObjectDecoder, EverySectionOfTheFullLayoutInTheThirdGame) {
    SetGame(2);
    GaoWriter gao(true, 2);
    // Sections are switched on here and filled below. A field whose mask bit is missing would not
    // reach the decoder, so a new check usually needs its bit added as well.
    gao.mask = 0x1000 | 0x4000 | 0x400000 | 0x2 | 0x200000 | 0x1000000 | 0x2000 | 0x10 | 0x40 | 0x80000 |
               0x800000 | 0x2000000 | 0x20000000 | 0x10000;
    // The explicit length of 10 keeps the zero byte and "junk" in the string; without it the
    // constructor would stop at "crate" and the cut made by the decoder would go untested.
    gao.name = std::string("crate\0junk", 10);
    gao.stateFlags = 0x100000 | 0x20000000 | 0x40000000 | 0x4;
    gao.renderBits = 0x2C;
    gao.detail = 0;
    gao.viewClass = 7;
    gao.viewValue = 0xFF;
    // 0x17 is 0x10 + 0x04 + 0x03. The object splits it up: 0x10 becomes segmentChain, 0x04 becomes
    // kindBit2, and kindBits keeps the remaining 0x03.
    gao.kindBits = 0x17;
    gao.world[12] = 5.0f;
    // Elements 3, 7 and 11 are the last column of the first three rows and hold the scale. Three
    // ones are neutral, so hasScale stays 0 and m[1][3], which is element 7, reads back as 0.
    gao.world[3] = gao.world[7] = gao.world[11] = 1.0f;
    gao.secondBox = {1, 2, 3, 4, 5, 6};
    VisualRecordWriter visual(12, true);
    visual.renderFlags = 0x400;
    gao.visual = visual.Bytes();
    gao.parentKey = GaoOtherKey;
    gao.localClassification = 0x0E;
    gao.animationWords = {1, 2, 3};
    gao.animationEntries = {std::nullopt, VisualRecordWriter(12, true).Bytes()};
    // A pair is an object key and a bone index. The NoResource pair still takes its place, giving
    // a null child with bone index 4, so the child arrays stay parallel.
    gao.childPairs = {{GaoOtherKey, 9}, {NoResource, 4}};
    gao.groupKey = GaoGroupKey;
    gao.extraLinkWord = 3;
    gao.classWord = 0xA005;
    gao.behaviourByte = 0x55;
    gao.stateBits = 0xFFFF;
    gao.channelKey = GaoChannelKey;
    // The first word, 16, is high enough for further values to be read: the last two words are the
    // bit patterns of 1.0f and 2.0f and land in attachment.values.
    // SettingBytesByVersionAndTuningValues covers 15, where they are not read.
    gao.tuning = {16, 7, 8, 9, 0x3F800000, 0x40000000};
    gao.graphicKey = 0x500;
    gao.linkedKeys = {GaoOtherKey, NoResource, 0, GaoOtherKey};
    // Filling the block with its own offsets makes a value show where it was read: 0x07060504 can
    // only be the little-endian word at bytes 4 to 7, and 0x37363534 the one at 52 to 55.
    for (std::size_t i = 0; i < gao.aiProperties.size(); ++i)
        gao.aiProperties[i] = static_cast<std::uint8_t>(i);
    // GaoChannelKey is left out on purpose of the check on animationValues, which expects the
    // record to exist while its set stays null.
    BigWriter big;
    big.Entry(GaoKey, gao.Bytes());
    big.Entry(GaoOtherKey, Plain(true));
    big.Entry(GaoGroupKey, ObjectGroupBytes(GaoListKey, 42));
    big.Entry(GaoListKey, WordList({GaoOtherKey, 0}));
    Open(big);

    auto* object = Load<vur::ziz::GameObject>(GaoKey, Res::LoadGameObject);
    ASSERT_NE(object, nullptr);
    // The second object is looked up by its own key so that pointers can be compared: the parent,
    // child, group and linked references must all end at this one instance.
    auto* other = static_cast<vur::ziz::GameObject*>(
        loader->FindLoaded(loader->ResolveKey(GaoOtherKey)).value_or(nullptr));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(object->resourceKey, GaoKey);
    EXPECT_EQ(object->resourceKeyCopy, GaoKey);
    EXPECT_EQ(object->name, "crate");
    // Only the upper half is compared with the mask, so this says nothing about the lower 16 bits
    // of flagWord.
    EXPECT_EQ(object->flagWord & 0xFFFF0000u, gao.mask & 0xFFFF0000u);
    // State word: 0x100000 without 0x20 turns 0x20 on; bits 29 and 30 give the booleans of 21 and 22.
    EXPECT_TRUE(object->stateWord & 0x20);
    EXPECT_EQ(object->state.hidden, 1);
    EXPECT_EQ(object->state.removed, 1);
    EXPECT_EQ(object->collisionResourceFlag, 1);
    EXPECT_EQ(object->headerFlags, 0x20);
    EXPECT_EQ(object->headerValue, 16);
    EXPECT_EQ(object->viewClass, 7);
    EXPECT_EQ(object->baseViewClass, 7);
    // The 0xFF written above becomes 0 here, while the view class of 7 appears unchanged in both
    // viewClass and baseViewClass.
    EXPECT_EQ(object->viewValue, 0);
    EXPECT_EQ(object->segmentChain, 1);
    EXPECT_EQ(object->kindBit2, 1);
    EXPECT_EQ(object->kindBits, 0x03);
    EXPECT_EQ(object->worldTransform.matrix.m[3][0], 5.0f);
    EXPECT_EQ(object->worldTransform.flags.hasTranslation, 1);
    EXPECT_EQ(object->worldTransform.flags.hasScale, 0);
    EXPECT_EQ(object->worldTransform.matrix.m[1][3], 0.0f) << "a neutral scale is stored as zeros";
    EXPECT_EQ(object->initialTransform.matrix.m[3][0], 5.0f);
    EXPECT_EQ(object->bounds.loaded[3], 1.0f);
    EXPECT_EQ(object->bounds.view[5], 6.0f);
    ASSERT_NE(object->visual, nullptr);
    EXPECT_EQ(object->visual->visualFlags, 0x400u);
    EXPECT_EQ(object->parent, other);
    EXPECT_EQ(object->attachParent, other);
    EXPECT_EQ(object->localTransform.flags, (Engine::Math::Transform::Flags{1, 1, 1}));
    EXPECT_EQ(object->animation.loadedValues[2], 3u);
    ASSERT_EQ(object->animation.animationVisuals.size(), 2u);
    EXPECT_EQ(object->animation.animationVisuals[0], nullptr);
    ASSERT_NE(object->animation.animationVisuals[1], nullptr);
    EXPECT_EQ(object->animation.animationVisuals[1]->enabled, 1);
    EXPECT_EQ(object->childTransformCount, 2u);
    EXPECT_EQ(object->childObjects, (std::vector<vur::ziz::GameObject*>{other, nullptr}));
    EXPECT_EQ(object->childBoneIndices, (std::vector<std::uint32_t>{9, 4}));
    EXPECT_EQ(object->resolvedChildren.size(), 2u);
    // Two steps lead here: the group resource supplies the value 42 and the key of a word list,
    // and the list holds the object keys. Its 0 entry becomes a null element and is not skipped.
    const vur::ziz::PartsRecord* parts = object->resourceSlots.partsRecord;
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->value, 42u);
    EXPECT_EQ(parts->useCount, 0) << "uses are taken when objects join a world";
    EXPECT_EQ(parts->Objects(), (std::vector<vur::ziz::GameObject*>{other, nullptr}));
    EXPECT_EQ(object->extraLinks, 1);
    EXPECT_EQ(object->behaviour.packed, 0xA005);
    EXPECT_EQ(object->behaviour.single[0], 0x55);
    // Stored order of the setting bytes: bit 2, 3, 4, 0, 1, ...; bit 3 is always cleared.
    EXPECT_EQ(object->behaviour.settings[0], 1);
    EXPECT_EQ(object->behaviour.settings[1], 0);
    EXPECT_EQ(object->behaviour.settings[3], 1);
    ASSERT_NE(object->animationValues, nullptr);
    EXPECT_EQ(object->animationValues->set, nullptr) << "the archive has no such channel set";
    EXPECT_EQ(object->animation.trackState, nullptr) << "the single animation's state is apart";
    EXPECT_EQ(object->attachment.value, 16u);
    EXPECT_EQ(object->attachment.index, 7);
    EXPECT_EQ(object->attachment.values[0], 1.0f);
    EXPECT_EQ(object->attachment.values[1], 2.0f);
    // The four linked keys keep their positions. NoResource leaves slot 1 null, and the same key
    // given twice puts the same object in slots 0 and 3.
    EXPECT_EQ(object->resourceSlots.objects[0], other);
    EXPECT_EQ(object->resourceSlots.objects[1], nullptr);
    EXPECT_EQ(object->resourceSlots.objects[3], other);
    // Property words 0 and 1 come from bytes 4..7 and 84..87.
    EXPECT_EQ(object->aiProperties.int1, 0x07060504);
    EXPECT_EQ(object->aiProperties.value2, 0x57565554u);
    EXPECT_EQ(object->aiProperties.object11, 0x37363534u);
    ASSERT_NE(object->handleRecord, nullptr);
    EXPECT_EQ(object->handleRecordType, 1) << "render bits 0x20 without 0x10";
}

TEST_F(GameObjectDecoder, TheNameComesLastBeforeVersionTwo) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    for (std::uint32_t version : {1u, 2u}) {
        GaoWriter gao(true);
        gao.version = version;
        gao.name = "barrel";
        const std::vector<std::uint8_t> bytes = gao.Bytes();
        // "barrel" is six bytes long. In version 1 it fills the last six bytes of the resource,
        // and in version 2 it starts at byte 20. The layout is checked first, so that a wrong
        // writer is not mistaken for a wrong decoder.
        const std::size_t nameAt = version < 2 ? bytes.size() - 6 : 20;
        EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(nameAt),
                              bytes.begin() + static_cast<long>(nameAt) + 6),
                  "barrel");
        vur::ziz::GameObject* object = Res::DecodeGameObject(*loader, GaoKey, bytes);
        ASSERT_NE(object, nullptr) << version;
        EXPECT_EQ(object->name, "barrel") << version;
    }
}

TEST_F(GameObjectDecoder, ClassificationWordsOfLocalAndChildTransforms) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    struct Case {
        std::uint32_t word;
        bool throws;
        Engine::Math::Transform::Flags flags;
    };
    // Bits 0x2, 0x4 and 0x8 together set the three flags, as 0x0E shows. 0x42 sets just the first,
    // so 0x40 adds nothing, and 0x01 sets none. 0x10 and 0x20 are refused.
    for (const Case& c : {Case{0x10, true, {}}, Case{0x20, true, {}}, Case{0x0E, false, {1, 1, 1}},
                          Case{0x01, false, {0, 0, 0}}, Case{0x42, false, {1, 0, 0}}}) {
        GaoWriter local(true);
        local.mask = 0x1000 | 0x400000;
        local.localClassification = c.word;
        GaoWriter children(true);
        children.mask = 0x1000 | 0x200000;
        // The word under test comes second, after a valid 0x2, so a refusal happens when one child
        // transform has already been accepted.
        children.childClassifications = {0x2, c.word};
        for (const GaoWriter* gao : {&local, &children}) {
            if (c.throws) {
                // The whole text is compared, which also shows that this error carries no "GAO
                // ..." prefix with key and mask.
                EXPECT_EQ(DecodeError(*loader, GaoKey, gao->Bytes()), "Unsupported transform classification")
                    << c.word;
                continue;
            }
            vur::ziz::GameObject* object = Res::DecodeGameObject(*loader, GaoKey, gao->Bytes());
            ASSERT_NE(object, nullptr);
            const auto& flags =
                gao == &local ? object->localTransform.flags : object->childTransforms.at(1).flags;
            EXPECT_EQ(flags, c.flags) << c.word;
        }
    }
    // Three accepted words, each decoded once as a local and once as a child transform, leave 3 *
    // 2 = 6 objects. The four refused decodes add none.
    EXPECT_EQ(Engine::World::Objects::LiveList().size(), 6u) << "objects that failed are released";
}

TEST_F(GameObjectDecoder, FailuresNameKeyAndMaskAndReleaseTheObject) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    const std::string prefix = "GAO 00000100 (mask ";
    GaoWriter trailing(true);
    // One surplus byte at the end: the container ends at size, but the decoder is done at size -
    // 1, and that gap is itself an error.
    trailing.trailing = {0};
    const std::size_t size = trailing.Bytes().size();

    GaoWriter children(true);
    children.mask = 0x1000 | 0x200000;
    children.childClassifications.assign(10, 0x2);
    std::vector<std::uint8_t> shortChildren = children.Bytes();
    shortChildren.pop_back();

    GaoWriter visual(true);
    visual.mask = 0x1000 | 0x4000;
    visual.visual = {1, 2, 3};

    GaoWriter entries(true);
    entries.mask = 0x1000 | 0x2;
    std::vector<std::uint8_t> cut = VisualRecordWriter(12, true).Bytes();
    cut.resize(10);
    entries.animationEntries = {cut};
    entries.animationSetListKey = 0x01020304; // read as the rest of the entry

    GaoWriter properties(true);
    properties.mask = 0x2000 | 0x40;
    std::vector<std::uint8_t> shortProperties = properties.Bytes();
    shortProperties.pop_back();

    GaoWriter modifiers(true);
    modifiers.mask = 0x2000;
    modifiers.modifierFlag = 1;
    modifiers.modifierChain = WordList({2, 0, NoResource});
    // The chain is the last thing in the object and has three words, so it starts 12 bytes before
    // the end. The errors point 8 bytes further on, past the kind and the flag word. The chainEnd
    // case reuses this offset because its chain is just as long.
    const std::size_t chainAt = modifiers.Bytes().size() - 12;

    GaoWriter chainEnd(true);
    chainEnd.mask = 0x2000;
    chainEnd.modifierFlag = 1;
    // NoResource in first place does not mean an empty chain. It is read as a kind, 4294967295,
    // and refused after its flag word like kind 2.
    chainEnd.modifierChain = WordList({NoResource, 0, NoResource});

    // Cut to 18 bytes below: reading gets as far as byte 16, where two bytes are left for a
    // four-byte word.
    const std::vector<std::uint8_t> plain = Plain(true);
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {trailing.Bytes(), prefix + "00000000): container ends at " + std::to_string(size) +
                               ", decoder stopped at " + std::to_string(size - 1)},
        {shortChildren, prefix + "00201000): mask&0x200000 child transforms truncated"},
        {visual.Bytes(), prefix + "00005000): mask&0x4000 " + Dash + " a truncated visual set"},
        {entries.Bytes(), prefix + "00001002): mask&2 anim entries " + Dash + " a truncated visual set"},
        {shortProperties, prefix + "00002040): truncated AI object properties"},
        {modifiers.Bytes(), prefix + "00002000): controller type 2 at byte " + std::to_string(chainAt + 8) +
                                " is truncated or unsupported"},
        {chainEnd.Bytes(), prefix + "00002000): controller type 4294967295 at byte " +
                               std::to_string(chainAt + 8) + " is truncated or unsupported"},
        {std::vector<std::uint8_t>(plain.begin(), plain.begin() + 18),
         prefix + "00000000): truncated section at byte 16 (needs 4 bytes)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeError(*loader, GaoKey, c.bytes), c.expected);
        EXPECT_TRUE(Engine::World::Objects::LiveList().empty()) << c.expected;
        EXPECT_EQ(Res::Requests::Count(), 0u) << "requests into a released object are dropped";
    }
}

TEST_F(GameObjectDecoder, LongMessagesAreCut) {
    // Needed besides the block below, which would pass without a single check if nothing were
    // thrown.
    EXPECT_THROW(Res::ThrowGameObjectError(1, 2, std::string(400, 'x')), std::runtime_error);
    try {
        Res::ThrowGameObjectError(1, 2, std::string(400, 'x'));
    } catch (const std::runtime_error& error) {
        // The prefix takes 30 characters, so 430 would be needed in full; at 255 the message keeps
        // 225 of the 400 x's.
        EXPECT_EQ(std::string(error.what()).size(), 255u);
        EXPECT_EQ(std::string(error.what()).rfind("GAO 00000001 (mask 00000002): xxx", 0), 0u);
    }
}

TEST_F(GameObjectDecoder, ParentKeysZeroAndNoneLeaveBothSlotsEmpty) {
    // Both values stand for no parent. The mask includes the local transform section, so the key
    // really is read and not merely absent.
    for (std::uint32_t parent : {0u, NoResource}) {
        GaoWriter gao(true);
        gao.mask = 0x1000 | 0x400000;
        gao.parentKey = parent;
        OpenWith(GaoKey, gao.Bytes());
        auto* object = Load<vur::ziz::GameObject>(GaoKey, Res::LoadGameObject);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->parent, nullptr);
        EXPECT_EQ(object->attachParent, nullptr);
        Res::Requests::Clear();
    }
}

TEST_F(GameObjectDecoder, ModifierSectionFlagsPerGame) {
    // With every kind refused the chain stops at its first section; what the section's flag word gave
    // the modifier is visible on the object before it is released only through the error's position.
    struct Case {
        int game;
        std::uint32_t word;
        std::size_t sectionBytes; // kind, flag word and the mask when one is read
    };
    // The bit 0x20000000 announces a mask word in games 1 and 2 but is ignored in game 0. With it,
    // reading stops after 12 bytes; otherwise it stops after 8, and the word 1 in the chain is
    // left unread.
    for (const Case& c :
         {Case{0, 0x22000000, 8}, Case{1, 0x22000000, 12}, Case{1, 0x02000000, 8}, Case{2, 0x20000000, 12}}) {
        SetGame(c.game);
        loader = std::make_unique<Res::GameResourceLoader>(nullptr);
        GaoWriter gao(true, c.game);
        gao.mask = 0x2000;
        gao.modifierFlag = 1;
        gao.modifierChain = WordList({3, c.word, 1, NoResource});
        const std::size_t chainAt = gao.Bytes().size() - 16;
        EXPECT_NE(DecodeError(*loader, GaoKey, gao.Bytes())
                      .find("at byte " + std::to_string(chainAt + c.sectionBytes) + " is"),
                  std::string::npos)
            << c.game << " " << c.word;
    }
}

TEST_F(GameObjectDecoder, SegmentChainObjectsMakeKind47Sections48) {
    SetGame(2);
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    for (std::uint8_t kindBits : {0x00, 0x10}) {
        GaoWriter gao(true, 2);
        gao.kindBits = kindBits;
        gao.mask = 0x2000;
        gao.modifierFlag = 1;
        gao.modifierChain = WordList({47, 0, NoResource});
        // The space after the number keeps a longer number that starts with the same digits from
        // matching.
        const std::string expected = kindBits ? "controller type 48 " : "controller type 47 ";
        EXPECT_NE(DecodeError(*loader, GaoKey, gao.Bytes()).find(expected), std::string::npos)
            << int(kindBits);
    }
}

TEST_F(GameObjectDecoder, SettingBytesByVersionAndTuningValues) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    struct Case {
        std::uint32_t version;
        std::uint8_t bit0, bit1; // the bytes of state bits 0 and 1 (stored at 3 and 4)
    };
    // The state bits are all set, so a 0 comes from the version: at 5 neither byte is taken, at 7
    // only that of bit 1, and at 8 both.
    for (const Case& c : {Case{5, 0, 0}, Case{7, 0, 1}, Case{8, 1, 1}}) {
        GaoWriter gao(true);
        gao.version = c.version;
        gao.mask = 0x2000 | 0x20000000;
        gao.stateBits = 0xFFFF;
        gao.tuning = {15, 1, 2, 3};
        vur::ziz::GameObject* object = Res::DecodeGameObject(*loader, GaoKey, gao.Bytes());
        ASSERT_NE(object, nullptr) << c.version;
        EXPECT_EQ(object->behaviour.settings[3], c.bit0) << c.version;
        EXPECT_EQ(object->behaviour.settings[4], c.bit1) << c.version;
        EXPECT_EQ(object->behaviour.settings[1], 0) << c.version;
        EXPECT_EQ(object->behaviour.settings[2], 1) << c.version;
        EXPECT_EQ(object->attachment.index, 1);
        EXPECT_EQ(object->attachment.values[0], -1.0f) << "a count of 15 reads no more values";
        EXPECT_EQ(object->attachment.values[1], -1.0f);
    }
}

TEST_F(GameObjectDecoder, HandleLinkBindsOnceItsObjectLoads) {
    GaoWriter gao(true);
    // Render bit 0x10 gives record type 0, whose handle is found through handleKey; the
    // full-layout test has 0x20 without it and gets type 1.
    gao.renderBits = 0x10;
    gao.mask = 0x2000;
    gao.handleKey = GaoOtherKey;
    BigWriter big;
    big.Entry(GaoKey, gao.Bytes());
    big.Entry(GaoOtherKey, Plain(true));
    Open(big);
    auto* object = Load<vur::ziz::GameObject>(GaoKey, Res::LoadGameObject);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->handleRecord, nullptr);
    EXPECT_EQ(object->handleRecordType, 0);
    ASSERT_NE(object->handleRecord->handle, nullptr);
    const void* other = loader->FindLoaded(loader->ResolveKey(GaoOtherKey)).value_or(nullptr);
    ASSERT_NE(other, nullptr) << "the linked object is loaded without a slot";
    EXPECT_EQ(object->handleRecord->handle->object, other);
}

} // namespace
