/*
 * Checks how AI resources become instances, models, code blocks and the global function table, and
 * how all of that is torn down again. Some tests describe resources with ScriptResources, open
 * them and load one by key; the preparation tests build a block from text instead. Code follows a
 * fixed order: preparation turns strings into tokens and records references and calls, functions
 * are declared, then linking binds bodies, calls and references. Tokens, pending references and
 * the function table live outside the blocks, so freeing a block has to clear its traces there
 * too.
 */
#include "ai/LoaderFixture.h"

#include "ai/machine/PointerTokens.h"
#include "archive/MainArchive.h"
#include "support/PackWriter.h"

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;
namespace Requests = Engine::Resource::Requests;

using ModelLoadingTest = LoaderTest;

TEST_F(ModelLoadingTest, AnAiResourceLoadsItsModelItemsAndOwnVariables) {
    // The item list mixes three .ofc entries, one with key 0 and one tagged in capitals, with one
    // .ova, one .ttt and one .xyz. Nothing is stored under 0x700, so an item with another tag must
    // be passed over without failing the load.
    ScriptResources r;
    r.Resource(0x100, 0x200, 0x500)
        .Items(0x200, {{0x300, ".ofc"},
                       {0, ".ofc"},
                       {0x310, ".OFC"},
                       {0x400, ".ova"},
                       {0x600, ".ttt"},
                       {0x700, ".xyz"}})
        .Code(0x300, "fn 10\n int 1\n endfn", 0xA1)
        .Code(0x310, "int 2", 0xA2)
        .Variables(0x400, VariableSetWriter().Int(0x51, 5).Track(0, 0x300).Track(3, 0x310))
        .Variables(0x500, VariableSetWriter().Int(0x51, 6))
        .Table(0x600, {{10, 0x111, 0x222}, {10, 0x999, 0x999}, {11, 0x333, 0x444}});
    Open(r);
    AI::Instance* instance = Load(0x100);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->loader, loader.get());
    ASSERT_NE(instance->model, nullptr);
    const AI::Model& model = *instance->model;
    EXPECT_EQ(model.useCount, 1);
    // The list is sized by the three .ofc items but filled without gaps: 0x300 goes to slot 0, key
    // 0 is skipped, and 0x310 takes slot 1 rather than 2. Code walking codeBlocks has to expect
    // null at the end.
    ASSERT_EQ(model.codeBlocks.size(), 3u) << "every .ofc item, whatever its key";
    ASSERT_NE(model.codeBlocks[0], nullptr);
    EXPECT_EQ(model.codeBlocks[0]->functionId, 0xA1u);
    ASSERT_NE(model.codeBlocks[1], nullptr) << "tags compare without regard to case";
    EXPECT_EQ(model.codeBlocks[1]->functionId, 0xA2u);
    EXPECT_EQ(model.codeBlocks[2], nullptr) << "the skipped item's slot stays null at the end";
    ASSERT_NE(model.variableSet, nullptr);
    EXPECT_EQ(model.variableSet->tracks[0], model.codeBlocks[0]) << "served from the loader's cache";
    EXPECT_EQ(model.variableSet->tracks[3], model.codeBlocks[1]);
    EXPECT_EQ(model.variableSet->tracks[1], nullptr);
    ASSERT_NE(instance->ownVariables, nullptr);
    // Two blocks, not four: tracks 0 and 3 name the same keys as the item list and must not create
    // second copies.
    EXPECT_EQ(Count<AI::CodeBlock>(), 2u);

    // The function table: the first record of an id wins.
    ASSERT_EQ(AI::Functions().count, 2);
    // Table 0x600 lists id 10 twice. The later 0x999 record neither replaces the first nor takes a
    // descriptor, which is why the count is 2.
    EXPECT_EQ(AI::FindFunction(10)->modelKey, 0x111u);
    EXPECT_EQ(AI::FindFunction(10)->index, 0u);
    EXPECT_EQ(AI::FindFunction(11)->fileKey, 0x444u);
}

TEST_F(ModelLoadingTest, ResourcesWithoutItemsAndShortResources) {
    ScriptResources r;
    // 0xFFFFFFFF in the variables place means the instance has none of its own. Resource 0x101
    // holds two bytes, too few for even one 32-bit key, and must still give an instance instead of
    // an error.
    r.Resource(0x100, 0x200, 0xFFFFFFFF).Items(0x200, {}).Add(0x101, {0x00, 0x02});
    Open(r);
    AI::Instance* instance = Load(0x100);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->ownVariables, nullptr);
    ASSERT_NE(instance->model, nullptr);
    EXPECT_TRUE(instance->model->codeBlocks.empty());
    AI::Instance* shortOne = Load(0x101);
    ASSERT_NE(shortOne, nullptr);
    EXPECT_EQ(shortOne->model, nullptr) << "a resource too short for its keys names nothing";
}

TEST_F(ModelLoadingTest, PreparationRewritesCodesAndNotesWhatToLink) {
    // The checks go by node index: 0 and 1 are the strings, 2 a string node with offset 99, 3 the
    // unknown code, 4 the reference, 5 and 6 the calls, 7 and 8 the function, 9 the int and 10 the
    // operator. Node 11 has no line in the text; it is the block's end marker.
    AI::CodeBlock& block = Prepared("string \"hi\"\n string \"there\"\n node 1 38 99\n const 20000 5\n"
                                    "object 0x900\n call 3\n call 5\n fn 3\n endfn\n int 1\n op add");
    const char* data = reinterpret_cast<const char*>(block.data.data());
    EXPECT_EQ(AI::PointerFromToken(block.nodes[0].a), data) << "a string at offset 0: the area's first byte";
    EXPECT_STREQ(static_cast<const char*>(AI::PointerFromToken(block.nodes[1].a)), "there");
    EXPECT_EQ(block.nodes[2].a, 0u) << "a string outside the data area";
    EXPECT_EQ(block.nodes[3].b, 0) << "codes past the id map";
    EXPECT_EQ(block.nodes[4].a, 0x900u) << "no resolver: the key stays";
    EXPECT_EQ(block.nodes[4].b, AI::Type::ObjectRef);
    EXPECT_EQ(block.nodes[5].kind, AI::Kind::Call);
    EXPECT_EQ(block.nodes[5].b, 3) << "calls keep their function id until linked";
    EXPECT_EQ(block.nodes[7].kind, AI::Kind::FunctionHeader);
    EXPECT_EQ(block.nodes[8].kind, AI::Kind::FunctionEnd);
    EXPECT_EQ(block.nodes[10].kind, AI::Kind::Operator);
    EXPECT_EQ(block.nodes[10].b, 37);
    EXPECT_EQ(block.nodes[11].kind, AI::Kind::EndOfBlock);
    // The reference is recorded even without a resolver, as the address of the field to patch, so
    // the nodes must not move in memory once prepared.
    ASSERT_EQ(AI::PendingReferences::Entries().count(0x900), 1u);
    EXPECT_EQ(AI::PendingReferences::Entries().at(0x900).places.front(), &block.nodes[4].a);

    // Five descriptors: a field below the count is a descriptor index, one at or above it the id itself.
    for (std::uint32_t id : {100u, 101u, 102u, 103u, 104u})
        Declare(id);
    // Ids 100 to 104 sit at indexes 0 to 4, so field 3 of the fn and of the first call means
    // descriptor 3, which is id 103. Field 5 equals the count and is therefore read as id 5, which
    // was never declared.
    AI::LinkLoadedFunctions();
    EXPECT_EQ(AI::FindFunction(103)->body, &block.nodes[7]);
    EXPECT_EQ(AI::FindFunction(103)->codeBlock, &block);
    EXPECT_EQ(block.nodes[5].b, 3) << "bound to descriptor 3";
    EXPECT_EQ(block.nodes[6].b, 5) << "no function 5: the field stays";
    // The list is emptied even though the call to 5 found nothing, so a later link will not retry
    // it from here.
    EXPECT_TRUE(AI::Functions().pendingCalls.empty());
    // Tokens are looked up apart from the block, so those for its strings are withdrawn while its
    // data still exists.
    AI::ForgetTokensInRange(block.data.data(), block.data.size());
}

TEST_F(ModelLoadingTest, TheFunctionTableHoldsAtMost8172Descriptors) {
    // Ids run from 1 to 8173, one more than fits. Id 8172 gets the last index, 8171.
    for (std::uint32_t id = 1; id <= AI::FunctionTableCapacity + 1; ++id)
        Declare(id);
    EXPECT_EQ(AI::Functions().count, AI::FunctionTableCapacity);
    EXPECT_EQ(AI::FindFunction(AI::FunctionTableCapacity + 1), nullptr)
        << "the record past the table is ignored";
    EXPECT_EQ(AI::FindFunction(AI::FunctionTableCapacity)->index, AI::FunctionTableCapacity - 1u);
    // Clearing deletes them and empties the call-descriptor stack.
    AI::DescriptorStack[0] = AI::FindFunction(1);
    // A depth of 1 imitates a call in progress. The stack holds plain pointers to descriptors, so
    // clearing the table without resetting it would leave entry 0 pointing at a deleted one.
    AI::Regs.callDepth = 1;
    AI::ClearFunctionTable();
    EXPECT_EQ(AI::Functions().count, 0);
    EXPECT_EQ(AI::FindFunction(1), nullptr);
    EXPECT_EQ(AI::Regs.callDepth, 0);
    EXPECT_EQ(AI::DescriptorStack[0], nullptr);
}

TEST_F(ModelLoadingTest, ResolvedReferencesAndTheirPendingPlaces) {
    // Adding the type code makes a resolved field easy to tell from a raw key: 0x900 + 40 is 0x928
    // and 0x910 + 47 is 0x93F.
    AI::VmHooks().referenceResolver = [](std::uint16_t code, std::uint32_t key) { return key + code; };
    AI::VmHooks().objectToken = [](const void* object) {
        return *static_cast<const int*>(object) == 1 ? 0x7004u : 0u;
    };
    AI::CodeBlock& block = Prepared("object 0x900\n sound 0x910\n object 0x920\n int 0x930");
    EXPECT_EQ(block.nodes[0].a, 0x900u + 40);
    EXPECT_EQ(block.nodes[1].a, 0x910u + 47);
    EXPECT_EQ(AI::PendingReferences::Entries().count(0x930), 0u) << "only reference types";

    int withToken = 1, withoutToken = 2;
    // BindSlot takes the address of a pointer to the object, not the object, so these locals have
    // to outlive the linking below. It also makes an empty slot different from a key with no slot
    // at all.
    int* slot900 = &withToken;
    int* slot910 = &withoutToken;
    int* slot920 = nullptr;
    AI::PendingReferences::BindSlot(0x900, &slot900);
    AI::PendingReferences::BindSlot(0x910, &slot910);
    AI::PendingReferences::BindSlot(0x920, &slot920);
    AI::PendingReferences::BindSlot(0x940, &slot920); // no entry: nothing
    EXPECT_EQ(AI::PendingReferences::Entries().count(0x940), 0u);
    AI::LinkLoadedFunctions();
    EXPECT_EQ(block.nodes[0].a, 0x7004u) << "the object's token";
    // Linking overwrites what the resolver gave: the field goes from 0x93F back to the plain key
    // 0x910.
    EXPECT_EQ(block.nodes[1].a, 0x910u) << "an object without a token: the key";
    EXPECT_EQ(block.nodes[2].a, 0u) << "an empty slot";
    EXPECT_FALSE(AI::PendingReferences::Entries().at(0x900).known);

    // Dropping the block's places erases the entries left without any.
    AI::PendingReferences::Entry(0x900).places.push_back(nullptr);
    // The null place added to 0x900 lies outside the node range, so that entry keeps one place.
    // 0x910 and 0x920 lose their only one and disappear.
    AI::PendingReferences::DropPlacesInRange(block.nodes.data(), block.nodes.size() * sizeof(AI::Node));
    ASSERT_EQ(AI::PendingReferences::Entries().size(), 1u);
    EXPECT_EQ(AI::PendingReferences::Entries().at(0x900).places.size(), 1u);
}

TEST_F(ModelLoadingTest, ReleasingAModelFreesOnlyCodeNoOtherModelRuns) {
    ScriptResources r;
    // The first model holds block 0x300 twice, in slots 0 and 2, the second holds it once, and
    // 0x310 belongs to the first alone.
    r.Resource(0x100, 0x200)
        .Resource(0x101, 0x201)
        .Items(0x200, {{0x300, ".ofc"}, {0x310, ".ofc"}, {0x300, ".ofc"}})
        .Items(0x201, {{0x300, ".ofc"}})
        .Code(0x300, "string \"shared\"\n object 0x900\n fn 10\n endfn", 1)
        .Code(0x310, "int 1", 2);
    Open(r);
    AI::Instance* first = Load(0x100);
    AI::Instance* second = Load(0x101);
    ASSERT_NE(first->model, second->model);
    AI::CodeBlock* shared = first->model->codeBlocks[0];
    ASSERT_EQ(second->model->codeBlocks[0], shared);
    // With two models on the block the count is still 1, so it cannot tell a release whether the
    // block is free to go; what other models list has to decide.
    EXPECT_EQ(shared->useCount, 1) << "the second request was served from the cache";
    // Preparing and linking create what a release must undo: a token for the string, a pending
    // place for 0x900 and a body for function 10. With one descriptor declared, field 10 is above
    // the count and is taken as an id.
    AI::PrepareCode(*shared);
    Declare(10);
    AI::LinkLoadedFunctions();
    const std::uint32_t token = shared->nodes[0].a;
    ASSERT_NE(AI::PointerFromToken(token), nullptr);

    AI::ReleaseModel(*loader, first->model);
    EXPECT_EQ(Count<AI::Model>(), 1u);
    EXPECT_EQ(Count<AI::CodeBlock>(), 1u) << "the block only the first model held is freed";
    // An assertion rather than an expectation, because the next lines read through the pointer.
    ASSERT_TRUE(loader->Owns(shared));
    EXPECT_EQ(AI::PointerFromToken(token), shared->data.data());
    EXPECT_EQ(AI::FindFunction(10)->body, &shared->nodes[2]);

    AI::ReleaseModel(*loader, second->model);
    EXPECT_EQ(Count<AI::Model>(), 0u);
    EXPECT_EQ(Count<AI::CodeBlock>(), 0u);
    EXPECT_EQ(AI::PointerFromToken(token), nullptr) << "tokens into the freed data are forgotten";
    // The descriptor stays in the table and only loses its body, so FindFunction(10) can still be
    // dereferenced.
    EXPECT_EQ(AI::FindFunction(10)->body, nullptr) << "its functions are unbound";
    EXPECT_EQ(AI::PendingReferences::Entries().count(0x900), 0u) << "and its pending places dropped";
    // A model the loader does not hold is left alone.
    AI::ReleaseModel(*loader, nullptr);
}

TEST_F(ModelLoadingTest, ReleasingInstancesAndThePurge) {
    ScriptResources r;
    r.Resource(0x100, 0x200, 0x500)
        .Items(0x200, {{0x300, ".ofc"}, {0x400, ".ova"}})
        .Code(0x300, "int 1")
        .Variables(0x400, VariableSetWriter().Int(1, 1))
        .Variables(0x500, VariableSetWriter().Int(1, 2));
    Open(r);
    AI::Instance* instance = Load(0x100);
    AI::Model* model = instance->model;
    // Setting the count by hand imitates another instance on the same model, so the release takes
    // it from 2 to 1.
    model->useCount = 2;
    AI::ReleaseInstance(*loader, instance);
    EXPECT_EQ(Count<AI::Instance>(), 0u);
    EXPECT_EQ(Count<AI::Model>(), 1u) << "a model with another use stays";
    EXPECT_EQ(model->useCount, 1);
    EXPECT_EQ(Count<AI::VariableSet>(), 1u) << "the own variables went with the instance";

    // The purge releases everything the machine's lists hold, in any state.
    Load(0x100);
    // This instance is adopted but registered under no key, so a purge that went only by cached
    // keys would miss it.
    loader->Adopt(AI::NewInstance());
    EXPECT_EQ(Count<AI::Instance>(), 2u);
    loader->Purge();
    EXPECT_EQ(Count<AI::Instance>(), 0u);
    EXPECT_EQ(Count<AI::Model>(), 0u);
    EXPECT_EQ(Count<AI::VariableSet>(), 0u);
    EXPECT_EQ(Count<AI::CodeBlock>(), 0u);
    EXPECT_EQ(loader->CachedCount(), 0u);
}

// A pack streams its records in the order the request queue asks for them.
class AiPackThreaded : public LoaderTest {};

TEST_F(AiPackThreaded, AnAiResourceLoadsFromAPack) {
    constexpr std::uint32_t PackKey = 0xFF0A0001;
    ScriptResources r;
    // The records are described in the order a load needs them: the resource, its item list, then
    // the code the list names.
    r.Resource(0x100, 0x200).Items(0x200, {{0x300, ".ofc"}}).Code(0x300, "int 4", 0x44);
    MainArchiveWriter writer;
    writer.Pack(PackKey, r.Pack().Take());
    writer.Write(folder.Path(), 1);
    // The archive has to be written before it is mounted, and mounted before a loader is built on
    // it.
    ASSERT_TRUE(vur::Archive::MountMainArchive());
    loader = std::make_unique<Engine::Resource::GameResourceLoader>(vur::Archive::MainArchive().get());
    ASSERT_TRUE(loader->OpenPack(PackKey));
    AI::Instance* instance = Load(0x100);
    loader->EndLoad();
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->model, nullptr);
    ASSERT_EQ(instance->model->codeBlocks.size(), 1u);
    ASSERT_NE(instance->model->codeBlocks[0], nullptr);
    EXPECT_EQ(instance->model->codeBlocks[0]->functionId, 0x44u);
    // The loader owns the instance, so it is dropped only after the last check.
    loader.reset();
}

} // namespace
