// Kind-31 sections of the first game read through the game-object decoder: the list and the model slots
// they fill, the requests for the models and the handles that bind to them, and the sections that fail
// with the payload left as it was.
#include "resources/Handles.h"
#include "support/ModelInstanceSections.h"
#include "support/ModifierChainWriter.h"
#include "support/ThrownMessage.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/components/payloads/Payloads.h"
#include "world/decode/ObjectResourceFixture.h"

#include <cstdio>

namespace {

using namespace Karnwick::Testing;
namespace Res = Engine::Resource;
namespace MI = Engine::World::ModelInstances;
namespace C = Engine::World::Components;
namespace S = Karnwick::Testing::ModifierSections;

// Builds kind-31 sections as bytes, wraps them in a game object and reads them back through the
// decoder, or hands them straight to the section reader. Successful reads are checked for the
// instance list, the model slots and the queued model requests. Failing reads must leave no trace:
// no live object or taken handle after a failed decode, and an unchanged payload where the reader
// is called directly. One test loads from an archive, so that the owner and its model resolve
// together and the handle binds.
constexpr std::uint32_t OwnerKey = 0x100;
constexpr std::uint32_t ModelKey = 0x200;
constexpr std::uint32_t OtherModelKey = 0x201;

// Sets the translation flag alone. A test that also wants rotation must fill the axes and set that
// flag itself.
Engine::World::TransformValue At(float x, float y, float z) {
    Engine::World::TransformValue value;
    value.matrix.m[3][0] = x;
    value.matrix.m[3][1] = y;
    value.matrix.m[3][2] = z;
    value.flags.hasTranslation = 1;
    return value;
}

class ModelInstanceLoading : public ObjectResourceTest {
protected:
    void SetUp() override {
        ObjectResourceTest::SetUp();
        SetGame(0);
    }

    // An object of the first game whose only modifier is the kind-31 section.
    static std::vector<std::uint8_t> Owner(const std::vector<std::uint8_t>& section) {
        // The mask value appears again in the decoder's error text, so changing it here means
        // changing the expected message too.
        GaoWriter gao(true, 0);
        gao.mask = 0x2000;
        gao.modifierFlag = 1;
        gao.modifierChain = ModifierChainWriter(true, 0).Section(31, section).Bytes();
        return gao.Bytes();
    }
    static std::size_t SectionOffset(const std::vector<std::uint8_t>& section) {
        GaoWriter gao(true, 0);
        gao.mask = 0x2000;
        gao.modifierFlag = 1;
        const ModifierChainWriter chain = ModifierChainWriter(true, 0).Section(31, section);
        gao.modifierChain = chain.Bytes();
        // The chain is the last part of the object's bytes, so the total size less the chain's
        // size is where the chain starts. Adding the payload offset of its first section gives the
        // byte that the error message names. The object must be built exactly as in Owner, or the
        // two drift apart.
        return gao.Bytes().size() - gao.modifierChain.size() + chain.PayloadOffset(0);
    }
    // Returning a reference is fine here because the modifier's payload keeps the state alive. The
    // object must already have a kind-31 payload, as nothing checks for null.
    static MI::State& StateOf(vur::ziz::GameObject& object) { return *MI::StateOf(object); }
    std::string Error(const std::vector<std::uint8_t>& bytes) {
        try {
            Res::DecodeGameObject(*loader, OwnerKey, bytes);
        } catch (const std::exception& error) {
            return error.what();
        }
        // An empty string means that decoding succeeded, so a test expecting a message fails when
        // no exception comes.
        return "";
    }
};

TEST_F(ModelInstanceLoading, RecordsFillTheListAndTheValidKeysTheirSlots) {
    // No archive stands behind this loader, so the models are requested but not loaded.
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    Engine::World::TransformValue turned = At(1, 2, 3);
    // A quarter turn: the X row becomes (0, 1, 0) and the Y row (-1, 0, 0). This makes swapped
    // rows and columns show up in the checks.
    turned.matrix.m[0][0] = 0.0f;
    turned.matrix.m[0][1] = 1.0f;
    turned.matrix.m[1][0] = -1.0f;
    turned.matrix.m[1][1] = 0.0f;
    turned.flags.hasRotation = 1;
    const auto section =
        S::ModelInstances({ModelKey, 0, 0xFFFFFFFFu, OtherModelKey, 0},
                          {{.transform = turned, .modelSlot = 3, .enabled = 7},
                           {.transform = At(-4, 0, 0), .classification = 0x8, .modelSlot = 9, .enabled = 0}});
    // A section has 28 fixed bytes and 76 for each record, so two records make 180.
    ASSERT_EQ(section.size(), 28u + 2 * 76u);
    vur::ziz::GameObject* owner = Res::DecodeGameObject(*loader, OwnerKey, Owner(section));
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->modifiers.size(), 1u);
    EXPECT_EQ(owner->modifiers[0]->flags, C::ModifierActive) << "active alone";

    const MI::State& state = StateOf(*owner);
    ASSERT_EQ(state.instances.size(), 2u);
    const MI::Entry& first = state.instances[0];
    EXPECT_FLOAT_EQ(first.transform[0][1], 1.0f);
    EXPECT_FLOAT_EQ(first.transform[1][0], -1.0f);
    EXPECT_FLOAT_EQ(first.transform[3][2], 3.0f);
    EXPECT_EQ(first.flags, (Engine::Math::Transform::Flags{1, 1, 0}));
    EXPECT_EQ(first.modelSlot, 3);
    EXPECT_EQ(first.enabled, 1) << "any nonzero word enables";
    const MI::Entry& second = state.instances[1];
    // The second record has a translation of -4, yet its translation flag is 0: the classification
    // word 8 decides the flags, not the contents of the matrix.
    EXPECT_EQ(second.flags, (Engine::Math::Transform::Flags{0, 0, 1})) << "the flags come from the word";
    // There are five model slots, so 9 lies outside them. The reader does not reject or clamp such
    // a value, and whoever uses the slot number must check it.
    EXPECT_EQ(second.modelSlot, 9) << "kept as read; it shows nothing";
    EXPECT_EQ(second.enabled, 0);

    // Slots 0 and 3 have handles; 0 and 0xFFFFFFFF leave theirs empty. Both models are requested.
    EXPECT_NE(state.models[0], nullptr);
    EXPECT_EQ(state.models[1], nullptr);
    EXPECT_EQ(state.models[2], nullptr);
    EXPECT_NE(state.models[3], nullptr);
    EXPECT_EQ(state.models[4], nullptr);
    EXPECT_EQ(Res::Requests::Count(), 2u);
}

TEST_F(ModelInstanceLoading, ACountBelowOneReadsAsAnEmptyList) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    // Zero, a small negative and the most negative value must read alike. The five keys come in
    // the fixed part of the section, so they fill their slots even though no record follows.
    for (const std::int32_t count : {0, -5, INT32_MIN}) {
        const auto section =
            S::ModelInstances({ModelKey, ModelKey + 1, ModelKey + 2, ModelKey + 3, ModelKey + 4}, {}, count);
        ASSERT_EQ(section.size(), 28u);
        vur::ziz::GameObject* owner = Res::DecodeGameObject(*loader, OwnerKey, Owner(section));
        ASSERT_NE(owner, nullptr) << count;
        const MI::State& state = StateOf(*owner);
        EXPECT_TRUE(state.instances.empty()) << count;
        for (const auto& model : state.models)
            EXPECT_NE(model, nullptr) << count << ": five model slots";
        // The same owner key is decoded again for the next count, so the object from this round
        // has to go first.
        ReleaseDecodedState();
    }
}

TEST_F(ModelInstanceLoading, ACountPastTheRecordsFailsWithTheDecodersMessage) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    const InstanceRecord one{.transform = At(1, 0, 0)};
    // One record is present. A count of 2 asks for just one too many, and INT32_MAX would overflow
    // a 32-bit size if multiplied by 76.
    for (const std::int32_t count : {2, INT32_MAX}) {
        const auto section = S::ModelInstances({ModelKey, 0, 0, 0, 0}, {one}, count);
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "GAO %08X (mask 00002000): controller type 31 at byte %zu is truncated or unsupported",
                      OwnerKey, SectionOffset(section));
        EXPECT_EQ(Error(Owner(section)), expected) << count;
        // The section names a valid model key, so these checks show that neither the half-read
        // object nor a request or handle for that key survives the failure.
        EXPECT_TRUE(Engine::World::Objects::LiveList().empty()) << count;
        EXPECT_EQ(Res::Requests::Count(), 0u) << count;
        EXPECT_EQ(Res::References::TopIndex(), -1) << count << ": no handle stays taken";
    }
}

TEST_F(ModelInstanceLoading, ShortSectionsFailAndLeaveThePayloadAsItWas) {
    vur::ziz::GameObject owner;
    C::Modifier* m = C::NewModifier();
    m->kind = 31;
    m->owner = &owner;
    owner.modifiers.push_back(m);
    ASSERT_TRUE(C::CreatePayload(&owner, m));
    auto* state = C::PayloadAs<MI::State>(*m);
    // Three empty instances and zero flags are marker values: a read that wrote anything before
    // failing would change the list, the first slot or the flags.
    state->Resize(3);
    m->flags = 0;

    const InstanceRecord one{.transform = At(1, 0, 0)};
    // Drops bytes from the end while the count inside stays as written, so the section promises
    // more than it holds.
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t drop) {
        bytes.resize(bytes.size() - drop);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> section;
    };
    // The first row leaves 27 of the 28 fixed bytes, and the second 179 of the 180 that two
    // records need. The other two rows are complete sections whose count is too large for their
    // single record.
    const Case cases[] = {
        {"header cut", cut(S::ModelInstances({}, {}), 1)},
        {"last record cut", cut(S::ModelInstances({ModelKey, 0, 0, 0, 0}, {one, one}), 1)},
        {"a count past the records", S::ModelInstances({ModelKey, 0, 0, 0, 0}, {one}, 2)},
        {"a count past any section", S::ModelInstances({}, {one}, INT32_MAX)},
    };
    for (const Case& c : cases) {
        C::SectionCursor in(c.section.data(), c.section.data() + c.section.size());
        C::SectionContext context{true, false, 0, &owner, c.section.data() + c.section.size()};
        EXPECT_EQ(C::ReadSection(in, *m, context), -1) << c.name;
        EXPECT_EQ(state->instances.size(), 3u) << c.name;
        EXPECT_EQ(state->models[0], nullptr) << c.name;
        EXPECT_EQ(m->flags, 0u) << c.name;
        EXPECT_EQ(Res::Requests::Count(), 0u) << c.name;
    }
    // The record is taken off the list before it is destroyed, so the owner on the stack is not
    // left with a dangling pointer.
    owner.modifiers.clear();
    C::DestroyModifierRecord(m);
}

TEST_F(ModelInstanceLoading, AnUnreadableClassificationStopsTheLoad) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    // The unreadable word sits in the second record, so the failure comes after a good record has
    // been read. The object and the handle must still be gone afterwards.
    for (const std::uint32_t word : {0x10u, 0x20u, 0x36u}) {
        const auto section =
            S::ModelInstances({ModelKey, 0, 0, 0, 0}, {{.transform = At(1, 0, 0)}, {.classification = word}});
        EXPECT_EQ(Error(Owner(section)), "Unsupported transform classification") << word;
        EXPECT_TRUE(Engine::World::Objects::LiveList().empty()) << word;
        EXPECT_EQ(Res::References::TopIndex(), -1) << word;
        Res::Requests::Clear();
    }
}

TEST_F(ModelInstanceLoading, TheModelsLoadWithTheOwnerAndTheirHandlesBind) {
    GaoWriter model(true, 0);
    model.name = "model";
    BigWriter big;
    // The owner names the model by key in slot 1, and both objects are in the archive, so loading
    // the owner also brings in the model.
    big.Entry(OwnerKey,
              Owner(S::ModelInstances({0, ModelKey, 0, 0, 0}, {{.transform = At(1, 0, 0), .modelSlot = 1}})));
    big.Entry(ModelKey, model.Bytes());
    Open(big);
    auto* owner = Load<vur::ziz::GameObject>(OwnerKey, Res::LoadGameObject);
    ASSERT_NE(owner, nullptr);
    const MI::State& state = StateOf(*owner);
    vur::ziz::GameObject* loaded = state.Model(1);
    ASSERT_NE(loaded, nullptr) << "bound at the end of the resolution";
    EXPECT_EQ(loaded->name, "model");
    EXPECT_EQ(loader->FindLoaded(loader->ResolveKey(ModelKey)), loaded);
    // Slot 0 had a zero key and so holds no model. Slots 5 and -1 lie outside the five, and Model
    // answers null for them instead of reading past the array.
    EXPECT_EQ(state.Model(0), nullptr);
    EXPECT_EQ(state.Model(5), nullptr);
    EXPECT_EQ(state.Model(-1), nullptr);

    MI::Identity identity{MI::StateOf(*owner), 0, 1};
    EXPECT_TRUE(MI::ResolveInstanceHandle(identity, loaded));
}

TEST_F(ModelInstanceLoading, AModelKeyWithoutAHandleFailsAndKeepsThePayload) {
    // Every handle slot taken: the key cannot get one.
    std::vector<Res::References::HandlePtr> taken;
    // A different key for each slot uses up the whole handle table. The check after the loop shows
    // that the last one still fitted, so the next request is the first that cannot.
    for (int i = 0; i < Res::References::SlotCount; ++i)
        taken.push_back(Res::References::AcquireByKey(0x5000u + static_cast<std::uint32_t>(i)));
    ASSERT_NE(taken.back(), nullptr);

    vur::ziz::GameObject owner;
    C::Modifier* m = C::NewModifier();
    m->kind = 31;
    m->owner = &owner;
    owner.modifiers.push_back(m);
    ASSERT_TRUE(C::CreatePayload(&owner, m));
    auto* state = C::PayloadAs<MI::State>(*m);
    state->Resize(3);
    m->flags = 0;
    const auto section = S::ModelInstances({ModelKey, 0, 0, 0, 0}, {{.transform = At(1, 0, 0)}});
    // The reader takes the cursor by reference. A failed read must put it back at the start of the
    // section and add no keys, so the caller sees neither half-read data nor a moved position.
    const std::uint8_t* cursor = section.data();
    std::vector<std::uint32_t> keys;
    EXPECT_FALSE(C::ReadModelInstancesSection(*m, cursor, section.data() + section.size(), keys));
    EXPECT_EQ(cursor, section.data());
    EXPECT_EQ(state->instances.size(), 3u) << "the list stays as it was";
    EXPECT_EQ(state->models[0], nullptr);
    EXPECT_EQ(m->flags, 0u);
    EXPECT_TRUE(keys.empty());

    owner.modifiers.clear();
    C::DestroyModifierRecord(m);
    while (!taken.empty())
        taken.pop_back(); // from the top down, so that the top index comes back down
    EXPECT_EQ(Res::References::TopIndex(), -1);
}

} // namespace
