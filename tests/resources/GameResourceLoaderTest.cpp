#include "resources/GameResourceLoader.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "ai/machine/VmHooks.h"
#include "archive/BlockChain.h"
#include "archive/MainArchive.h"
#include "archive/ReadAhead.h"
#include "core/Log.h"
#include "resources/Requests.h"
#include "resources/RuntimeHooks.h"
#include "support/BigWriter.h"
#include "support/BlockChainWriter.h"
#include "support/ByteWriter.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Engine::Resource;
using namespace Karnwick::Testing;

namespace {

std::vector<std::uint8_t> Word(std::uint32_t key) {
    return ByteWriter().U32(key).Take();
}

TEST(LoaderCache, FindLoadedIsTypedAndRegistrationSorted) {
    GameResourceLoader loader(nullptr);
    int a = 0, b = 0;
    EXPECT_EQ(loader.FindLoaded(0x10), std::nullopt); // never loaded: empty, not a pointer value
    loader.Register(0x20, &b);
    loader.Register(0x10, &a);
    EXPECT_EQ(loader.FindLoaded(0x10), std::optional<void*>(&a));
    EXPECT_EQ(loader.KeyOfObject(&b), std::optional<std::uint32_t>(0x20));
    loader.Register(0x10, &b); // an identity already there takes the new object
    EXPECT_EQ(loader.FindLoaded(0x10), std::optional<void*>(&b));
    loader.Unregister(&b);
    EXPECT_EQ(loader.KeyOfObject(&b), std::nullopt);
    EXPECT_EQ(loader.FindLoaded(0x10), std::nullopt);
    // Identity 0 stays in the cache when its object is unregistered.
    loader.Register(0, &a);
    loader.Unregister(&a);
    EXPECT_EQ(loader.KeyOfObject(&a), std::nullopt);
    EXPECT_TRUE(loader.FindLoaded(0).has_value());
}

// Removing an owned object moves the list's last one into its place; every object stays found.
TEST(LoaderOwnership, ObjectsAreFoundAndRemovedInAnyOrder) {
    GameResourceLoader loader(nullptr);
    std::vector<WordArray*> adopted;
    for (int i = 0; i < 6; ++i)
        adopted.push_back(loader.Adopt(std::make_unique<WordArray>()));
    const WordArray stranger;
    EXPECT_FALSE(loader.Owns(&stranger));
    EXPECT_FALSE(loader.Destroy(&stranger));
    for (const std::size_t gone : {2u, 0u, 5u, 3u}) {
        SCOPED_TRACE(gone);
        EXPECT_TRUE(loader.Destroy(adopted[gone]));
        EXPECT_FALSE(loader.Destroy(adopted[gone]));
        adopted[gone] = nullptr;
        std::size_t listed = 0;
        for (const WordArray* kept : adopted)
            if (kept) {
                EXPECT_TRUE(loader.Owns(kept));
                ++listed;
            }
        EXPECT_EQ(loader.Owned<WordArray>().size(), listed);
        for (const auto& owned : loader.Owned<WordArray>())
            EXPECT_NE(std::find(adopted.begin(), adopted.end(), owned.get()), adopted.end());
    }
    EXPECT_FALSE(loader.Owns<WordArray>(nullptr));
}

// A chain that scans as valid but whose second block does not decompress.
std::vector<std::uint8_t> DamagedChain() {
    std::vector<std::uint8_t> chain =
        BlockChainWriter().Lzo(TextLikeBytes(3000, 1)).Lzo(TextLikeBytes(3000, 2)).Take();
    const std::size_t second = 8 + ReadU32(chain, 4);
    chain[second + 8] ^= 0xFF;
    chain[second + 9] ^= 0x5A;
    return chain;
}

// Direct reads on an archive opened without read-ahead.
class LoaderReads : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceState();
        BigWriter big;
        big.Entry(0x100, TextBytes("plain bytes"));
        big.Entry(0x200, BlockChainWriter::Chain(TextLikeBytes(5000, 7), BlockKind::Lzo, 2048));
        big.Entry(0x300, Word(0x100), true);      // link to 0x100
        big.Entry(0x301, Word(0x300), true);      // link to the link
        big.Entry(0x302, Word(0), true);          // link to nothing
        big.Entry(0x303, Word(0xFFFFFFFF), true); // link to nothing
        big.Entry(0x304, std::vector<std::uint8_t>{}, true);
        big.Entry(0x400, Word(0x401), true); // a cycle of links
        big.Entry(0x401, Word(0x400), true);
        big.Entry(0x500, DamagedChain());
        big.Entry(0x305, Word(0x500), true); // link to the damaged chain
        layout = big.Build();
        layout.Write(folder / "test.bf");
        std::string error;
        ASSERT_TRUE(archive.Open(folder / "test.bf", error)) << error;
    }
    TempFolder folder;
    BigLayout layout;
    vur::Archive::BigFile archive;
    GameResourceLoader loader{&archive};
};

TEST_F(LoaderReads, ByKeyByIdentityAndThroughLinks) {
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(loader.ReadResource(0x100, out));
    EXPECT_EQ(out, TextBytes("plain bytes"));
    ASSERT_TRUE(loader.ReadResource(0x200, out));
    EXPECT_EQ(out, TextLikeBytes(5000, 7));
    // A resolved identity (a data offset) reads the same resource, decompressed.
    std::vector<std::uint8_t> byIdentity;
    ASSERT_TRUE(loader.ReadResource(loader.ResolveKey(0x200), byIdentity));
    EXPECT_EQ(byIdentity, out);
    ASSERT_TRUE(loader.ReadResource(loader.ResolveKey(0x100), byIdentity));
    EXPECT_EQ(byIdentity, TextBytes("plain bytes"));

    for (std::uint32_t key : {0x300u, 0x301u}) {
        ASSERT_TRUE(loader.ReadResource(key, out));
        EXPECT_EQ(out, TextBytes("plain bytes"));
    }
    for (std::uint32_t key : {0x302u, 0x303u, 0x304u}) {
        out = {1};
        EXPECT_TRUE(loader.ReadResource(key, out));
        EXPECT_TRUE(out.empty());
    }
}

// Whichever way a damaged chain is reached (its key, its identity, a link, a queued load, which hands the
// deserializer the identity), the read fails with an empty output; no stored bytes pass as the resource.
TEST_F(LoaderReads, DamagedChainFailsByKeyAndByIdentity) {
    const std::vector<std::uint8_t> chain = DamagedChain();
    ASSERT_TRUE(vur::Archive::ScanBlockChain(chain.data(), chain.size()).valid);
    std::vector<std::uint8_t> raw;
    ASSERT_FALSE(vur::Archive::DecompressBlockChain(chain.data(), chain.size(), raw));

    for (const std::uint32_t value : {0x500u, loader.ResolveKey(0x500), 0x305u, loader.ResolveKey(0x305)}) {
        SCOPED_TRACE(value);
        std::vector<std::uint8_t> out{1, 2, 3};
        EXPECT_FALSE(loader.ReadResource(value, out));
        EXPECT_TRUE(out.empty());
    }
    for (const std::uint32_t key : {0x500u, 0x305u}) {
        SCOPED_TRACE(key);
        ByteArray sentinel;
        ByteArray* bytes = &sentinel;
        Requests::Enqueue(key, &bytes, LoadByteArray);
        Requests::Resolve(loader);
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(loader.FindLoaded(loader.ResolveKey(key)), std::nullopt);
    }
    EXPECT_TRUE(loader.Owned<ByteArray>().empty());
}

TEST_F(LoaderReads, LinkCycleFailsInsteadOfHanging) {
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(loader.ReadResource(0x400, out));
    EXPECT_TRUE(out.empty());
}

// Every hop of a link chain reads a FAT key first and an entry's data offset otherwise, as stored links
// may name resolved identities; a chain that loops stays bounded.
TEST(LoaderLinks, EveryHopReadsAKeyFirstThenADataOffset) {
    ResetResourceState();
    // Entries 0 to 3, then the links 0x03000025 to 0x0300002B (entries 4 to 8) whose targets are patched in.
    const std::uint32_t linkKeys[] = {0x03000025, 0x03000026, 0x03000027, 0x03000029, 0x0300002A, 0x0300002B};
    const auto build = [&](std::uint32_t collidingKey) {
        BigWriter big;
        big.Entry(0x100, TextBytes("hello"));
        big.Entry(0x03000028, Word(0x100), true); // a link reached by its data offset
        big.Entry(0x200, TextBytes("entry at the offset"));
        big.Entry(collidingKey, TextBytes("entry of the key"));
        for (const std::uint32_t key : linkKeys)
            big.Entry(key, Word(0), true);
        return big.Build();
    };
    const std::uint32_t atOffset = build(0x300).dataOffsets[2];
    BigLayout layout = build(atOffset);
    ASSERT_EQ(layout.dataOffsets[2], atOffset);
    const std::uint32_t targets[] = {
        0x100,                  // key to key
        layout.dataOffsets[0],  // key to data offset
        layout.dataOffsets[1],  // data offset to key, through the link there
        atOffset,               // both a key and another entry's data offset: the key wins
        layout.dataOffsets[9],  // a loop of data offsets
        layout.dataOffsets[8],
    };
    for (std::size_t i = 0; i < std::size(targets); ++i)
        layout.PatchU32(layout.dataOffsets[4 + i] + 4, targets[i]);
    TempFolder folder;
    layout.Write(folder / "test.bf");
    vur::Archive::BigFile archive;
    std::string error;
    ASSERT_TRUE(archive.Open(folder / "test.bf", error)) << error;
    GameResourceLoader loader(&archive);

    struct Case {
        std::uint32_t key;
        bool read;
        const char* bytes;
    };
    const Case cases[] = {
        {0x03000025, true, "hello"},
        {0x03000026, true, "hello"},
        {0x03000027, true, "hello"},
        {0x03000029, true, "entry of the key"},
        {0x0300002A, false, ""},
        {0x0300002B, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // By key, by the link's own identity, and by key only (as textures and the world list read).
        std::vector<std::uint8_t> out{1};
        EXPECT_EQ(loader.ReadResource(c.key, out), c.read);
        EXPECT_EQ(out, TextBytes(c.bytes));
        out = {1};
        EXPECT_EQ(loader.ReadResource(loader.ResolveKey(c.key), out), c.read);
        EXPECT_EQ(out, TextBytes(c.bytes));
        out = {1};
        EXPECT_EQ(loader.ReadKey(c.key, out), c.read);
        EXPECT_EQ(out, TextBytes(c.bytes));
    }
    ResetResourceState();
}

TEST_F(LoaderReads, UnreadableValuesFail) {
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(loader.ReadResource(0x7FFFFFF0, out)); // neither a key nor a data offset in the file
    GameResourceLoader none(nullptr);
    EXPECT_FALSE(none.ReadResource(0x100, out));
}

// Keys and data offsets share one range of values: a key may equal another entry's data offset. An identity
// reads its own entry, a key its entry, and a value that is neither (inside an entry) reads nothing.
TEST(LoaderIdentities, AnIdentityThatIsAlsoAKeyReadsItsOwnEntry) {
    ResetResourceState();
    const auto build = [](std::uint32_t collidingKey) {
        BigWriter big;
        big.Entry(0x100, TextBytes("entry at the identity"));
        big.Entry(collidingKey, TextBytes("entry of the colliding key"));
        return big.Build();
    };
    const std::uint32_t identity = build(0x200).dataOffsets[0];
    BigLayout layout = build(identity);
    ASSERT_EQ(layout.dataOffsets[0], identity);
    TempFolder folder;
    layout.Write(folder / "test.bf");
    vur::Archive::BigFile archive;
    std::string error;
    ASSERT_TRUE(archive.Open(folder / "test.bf", error)) << error;
    GameResourceLoader loader(&archive);
    ASSERT_EQ(loader.ResolveKey(0x100), identity);

    std::vector<std::uint8_t> out;
    ASSERT_TRUE(loader.ReadResource(identity, out));
    EXPECT_EQ(out, TextBytes("entry at the identity"));
    ASSERT_TRUE(loader.ReadKey(identity, out));
    EXPECT_EQ(out, TextBytes("entry of the colliding key"));
    for (const std::uint32_t inside : {identity + 4, identity + 8, layout.dataOffsets[1] + 2}) {
        SCOPED_TRACE(inside);
        out = {1};
        EXPECT_FALSE(loader.ReadResource(inside, out));
        EXPECT_TRUE(out.empty());
    }
    // A queued load of either key builds from its own entry.
    ByteArray* byIdentity = nullptr;
    ByteArray* byKey = nullptr;
    Requests::Enqueue(0x100, &byIdentity, LoadByteArray);
    Requests::Enqueue(identity, &byKey, LoadByteArray);
    Requests::Resolve(loader);
    ASSERT_NE(byIdentity, nullptr);
    ASSERT_NE(byKey, nullptr);
    EXPECT_EQ(byIdentity->bytes, TextBytes("entry at the identity"));
    EXPECT_EQ(byKey->bytes, TextBytes("entry of the colliding key"));
    loader.Purge();
    ResetResourceState();
}

TEST_F(LoaderReads, BeginLoadRelativeKeysBeforeAnyPack) {
    // Base and 0xFE keys open nothing before a pack was opened.
    for (std::uint32_t key : {0xFF400000u, 0xFF800000u, 0xFE000123u}) {
        EXPECT_TRUE(loader.BeginLoad(key));
        EXPECT_FALSE(loader.IsStreaming());
        EXPECT_EQ(loader.CurrentPackKey(), 0u);
    }
    EXPECT_FALSE(PackOpened());
}

TEST_F(LoaderReads, OpenPackOfAKeyWithoutEntryFails) {
    EXPECT_TRUE(loader.BeginLoad(0x0A0B0C0D));
    EXPECT_EQ(loader.CurrentPackKey(), NormalizeKey(0x0A0B0C0D));
    EXPECT_FALSE(loader.IsStreaming());
    EXPECT_FALSE(PackOpened());
    EXPECT_FALSE(loader.OpenPack(0xFF001234));
    EXPECT_FALSE(loader.IsStreaming());
    // Later base keys take the low 20 bits of that pack key.
    EXPECT_TRUE(loader.BeginLoad(0xFF800000));
    EXPECT_EQ(loader.CurrentPackKey(), 0xFF801234u);
}

} // namespace

namespace {

int clearedTables = 0;

TEST(LoaderPurge, GlobalPurgeReleasesEverything) {
    ResetResourceState();
    ASSERT_TRUE(CreateGameResourceLoader(nullptr));
    GameResourceLoader* loader = GameResourceLoader::Instance();
    ASSERT_TRUE(CreateGameResourceLoader(nullptr)); // once only
    EXPECT_EQ(GameResourceLoader::Instance(), loader);

    // The script machine's records: an instance of a model with a code block and a variable set, an
    // instance without a model, and a code block and a variable set of their own.
    auto* model = loader->Adopt(std::make_unique<Engine::AI::Model>());
    auto* block = loader->Adopt(std::make_unique<Engine::AI::CodeBlock>());
    block->useCount = 1;
    model->codeBlocks = {block};
    model->variableSet = loader->Adopt(std::make_unique<Engine::AI::VariableSet>());
    loader->Adopt(std::make_unique<Engine::AI::Instance>())->model = model;
    loader->Adopt(std::make_unique<Engine::AI::Instance>());
    loader->Adopt(std::make_unique<Engine::AI::CodeBlock>());
    loader->Adopt(std::make_unique<Engine::AI::VariableSet>());
    loader->Register(0x10, model);
    loader->Register(0x11, block);
    WordArray* words = loader->Adopt(std::make_unique<WordArray>());
    loader->Register(0x20, words);
    Requests::Enqueue(0x30, nullptr, LoadWordArray);
    clearedTables = 0;
    const auto saved = Engine::AI::VmHooks();
    Engine::AI::VmHooks().clearFunctionTable = [] { ++clearedTables; };

    PurgeLoadedResources();
    Engine::AI::VmHooks() = saved;
    EXPECT_EQ(clearedTables, 1);
    EXPECT_TRUE(loader->Owned<Engine::AI::Instance>().empty());
    EXPECT_TRUE(loader->Owned<Engine::AI::Model>().empty());
    EXPECT_TRUE(loader->Owned<Engine::AI::VariableSet>().empty());
    EXPECT_TRUE(loader->Owned<Engine::AI::CodeBlock>().empty());
    EXPECT_EQ(loader->CachedCount(), 0u);
    EXPECT_TRUE(loader->Owned<WordArray>().empty());
    EXPECT_EQ(Requests::Count(), 0u);
    ResetResourceState();
    PurgeLoadedResources(); // no global loader: nothing happens
}

TEST(LoaderPurge, WithoutTheScriptMachinesHooksItsRecordsAreDropped) {
    ResetResourceState();
    GameResourceLoader loader(nullptr);
    auto* model = loader.Adopt(std::make_unique<Engine::AI::Model>());
    model->codeBlocks = {loader.Adopt(std::make_unique<Engine::AI::CodeBlock>())};
    loader.Adopt(std::make_unique<Engine::AI::Instance>())->model = model;
    loader.Register(0x10, model);
    const RuntimeHooks installed = Hooks();
    Hooks().beginScriptPurge = nullptr;
    Hooks().releaseScriptRecords = nullptr;
    clearedTables = 0;
    const auto saved = Engine::AI::VmHooks();
    Engine::AI::VmHooks().clearFunctionTable = [] { ++clearedTables; };

    loader.Purge();
    Engine::AI::VmHooks() = saved;
    Hooks() = installed;
    EXPECT_EQ(clearedTables, 0) << "the script machine is not asked";
    EXPECT_TRUE(loader.Owned<Engine::AI::Instance>().empty());
    EXPECT_TRUE(loader.Owned<Engine::AI::Model>().empty());
    EXPECT_TRUE(loader.Owned<Engine::AI::CodeBlock>().empty());
    EXPECT_EQ(loader.CachedCount(), 0u);
}

} // namespace
