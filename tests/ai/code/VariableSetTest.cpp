/*
 * Follows script variables from resource bytes to the buffer an instance runs on. Parsing gives
 * descriptors, default values, name ids and the keys of tracks and handlers; preparation maps type
 * codes and resolves reference keys. Instance setup then merges the instance's own variables into
 * the model's defaults by name id, and stores the result packed or plain depending on its size.
 * Parser tests feed writer output straight to ParseVariables, while tests that load through
 * ScriptResources also cover ownership and the wording of errors.
 */
#include "ai/LoaderFixture.h"

#include "ai/instances/InstanceVariables.h"
#include "core/Log.h"
#include "support/ByteWriter.h"

#include <bit>

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;
namespace Requests = Engine::Resource::Requests;

using VariableSetTest = LoaderTest;

// Parses bytes without a loader and drops the track and handler keys. The game number selects how
// the rewind header is read; a parse error reaches the caller as an exception.
AI::VariableSet Parse(const std::vector<std::uint8_t>& bytes, int game = 1) {
    AI::VariableSet set;
    AI::VariableKeys keys;
    AI::ParseVariables(bytes, set, keys, game);
    return set;
}

TEST_F(VariableSetTest, ValuesLandAtTheirOffsets) {
    VariableSetWriter w;
    // Offsets that follow from the sizes: the int at 0, the float at 4, the array header at 8 with
    // its elements at 12, 16 and 20, the pair at 24 and the last variable at 32.
    w.Int(0xA1, 7, AI::PartialResetFlag)
        .Float(0xA2, 1.5f)
        .IntArray(0xA3, {4, 5, 6})
        .Variable(0xA4, 51, 3, {}, ByteWriter().U32(1).U32(2).U32(3).U32(4).U32(5).U32(6).Take())
        .Variable(0xA5, 37, 1, {}, ByteWriter().F32(1).F32(2).F32(3).Take())
        .ValueBytes(48) // the pair's descriptor reserves 3 x 8 bytes at its offset
        .Track(0, 0x300)
        .Track(4, 0x340)
        .Handlers({0x350, 0x360});
    AI::VariableSet set;
    AI::VariableKeys keys;
    AI::ParseVariables(w.Build(), set, keys, 1);
    ASSERT_EQ(set.descriptors.size(), 5u);
    EXPECT_EQ(set.values.size(), 48u);
    EXPECT_EQ(set.descriptors[0].flags, AI::PartialResetFlag);
    EXPECT_EQ(set.descriptors[2].offset, 8u);
    EXPECT_EQ(set.descriptors[2].HeaderBytes(), 4u);
    EXPECT_EQ(set.descriptors[2].Count(), 3u);
    EXPECT_EQ(ReadU32(set.values, 8), 3u) << "the header word";
    EXPECT_EQ(ReadU32(set.values, 16), 5u);
    // A pair of count 3 reads 24 bytes of the stream and keeps the third value.
    EXPECT_EQ(set.descriptors[3].offset, 24u);
    // The six words are the pairs (1, 2), (3, 4) and (5, 6), and only the last is left, at 24 and
    // 28. The next variable therefore starts at 32, although the pair's descriptor reaches to 24 +
    // 24 = 48, which is why the buffer is set to 48 bytes.
    EXPECT_EQ(ReadU32(set.values, 24), 5u);
    EXPECT_EQ(ReadU32(set.values, 28), 6u);
    EXPECT_EQ(set.descriptors[4].offset, 32u);
    EXPECT_EQ(set.nameIds, (std::vector<std::uint32_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
    EXPECT_EQ(keys.tracks[0], 0x300u);
    EXPECT_EQ(keys.tracks[4], 0x340u);
    EXPECT_EQ(keys.handlers, (std::vector<std::uint32_t>{0x350, 0x360}));
    EXPECT_EQ(set.handlerCount, 2u);
    EXPECT_TRUE(set.rewindRanges.empty());
}

TEST_F(VariableSetTest, RewindRangesByGame) {
    // Only Caldreth reads a list of ranges behind bit 31; elsewhere the header is one range from 0.
    const auto listed = VariableSetWriter().RewindRanges({{0, 8}, {16, 4}}).Build();
    const AI::VariableSet third = Parse(listed, 2);
    ASSERT_EQ(third.rewindRanges.size(), 2u);
    EXPECT_EQ(third.rewindRanges[1].offset, 16u);
    EXPECT_EQ(third.rewindRanges[1].length, 4u);
    const auto single = VariableSetWriter().Header(0x80000002u).Build();
    // Here bit 31 is simply part of the length, so 0x80000002 comes through whole.
    for (int game : {0, 1}) {
        const AI::VariableSet set = Parse(single, game);
        ASSERT_EQ(set.rewindRanges.size(), 1u);
        EXPECT_EQ(set.rewindRanges[0].length, 0x80000002u);
    }
    // Game 2 still reads a header with bit 31 clear as a single range from 0.
    const AI::VariableSet sixteen = Parse(VariableSetWriter().Header(16).Build(), 2);
    ASSERT_EQ(sixteen.rewindRanges.size(), 1u);
    EXPECT_EQ(sixteen.rewindRanges[0].offset, 0u);
    EXPECT_EQ(sixteen.rewindRanges[0].length, 16u);
    EXPECT_TRUE(Parse(VariableSetWriter().Build(), 2).rewindRanges.empty());
}

TEST_F(VariableSetTest, DamagedSetsFailWithTheKeyAndLoseNothing) {
    const auto base = [] { return VariableSetWriter().Int(1, 5).Int(2, 6); };
    const std::vector<std::uint8_t> whole = base().Build();
    // The handler part may be absent, but not half there: a set ending right after the track keys
    // parses, as the end of this test shows, while two stray bytes are too few for what has to
    // follow.
    std::vector<std::uint8_t> twoSpare = whole;
    twoSpare.push_back(0);
    twoSpare.push_back(0);
    // The expected messages tell similar checks apart. Two ints need 8 bytes, so a 6-byte buffer
    // is too small. The pair's descriptor, 8 bytes at offset 0, does fit its 8-byte buffer; what
    // fails is the room where its value lands. In the far-offset case the int ends exactly at the
    // buffer's size, 0x40000004, yet the set is refused, because two ints cannot account for a
    // buffer that large.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    } const cases[] = {
        {"descriptor size", base().DescriptorBytes(13).Build(), "invalid variable descriptor size"},
        {"name capacity", base().NameCapacity(1).Build(), "variable name allocation is too small"},
        {"values past the buffer", base().ValueBytes(6).Build(), "variable descriptors exceed value buffer"},
        {"a descriptor past the buffer", VariableSetWriter().Int(1, 5).DescriptorOffset(8).Int(2, 6).Build(),
         "variable descriptors exceed value buffer"},
        {"a pair without room where it lands",
         VariableSetWriter()
             .Int(1, 5)
             .DescriptorOffset(0)
             .Variable(2, 51, 1, {}, std::vector<std::uint8_t>(8))
             .ValueBytes(8)
             .Build(),
         "pair variable exceeds value buffer"},
        {"a buffer the descriptors cannot reach", base().ValueBytes(0x40000040).Build(),
         "value buffer exceeds variable descriptors"},
        {"a variable at a far offset",
         VariableSetWriter().Int(1, 5).DescriptorOffset(0x40000000).Int(2, 6).ValueBytes(0x40000004).Build(),
         "value buffer exceeds variable descriptors"},
        {"a count the data cannot hold",
         VariableSetWriter()
             .Int(1, 5)
             .Variable(2, 33, 0x3FFFFFF8, {}, std::vector<std::uint8_t>(4))
             .ValueBytes(0x61787863)
             .Build(),
         "truncated payload"},
        {"an unknown type with a large buffer",
         VariableSetWriter()
             .Variable(1, 30066, 1, {}, std::vector<std::uint8_t>(4))
             .ValueBytes(0xA20000A1)
             .Build(),
         "unknown variable type"},
        {"unknown type", VariableSetWriter().Variable(1, 35, 1, {}, std::vector<std::uint8_t>(4)).Build(),
         "unknown variable type"},
        {"two spare bytes", twoSpare, "truncated payload"},
        {"bytes after the handlers", base().Handlers({0x10}).Trailing({1}).Build(),
         "unexpected data after variable resource"},
        {"cut in the descriptors", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 12),
         "truncated payload"},
    };
    ScriptResources r;
    // Case i is stored under 0x400 + i, so the key in the message also shows which resource
    // failed.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        r.Add(0x400 + static_cast<std::uint32_t>(i), cases[i].bytes);
    Open(r);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        AI::VariableSet* set = nullptr;
        // The request holds the address of the local pointer, so it has to be resolved before this
        // round ends.
        Requests::Enqueue(0x400 + static_cast<std::uint32_t>(i), &set, AI::LoadVariables);
        try {
            Requests::Resolve(*loader);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // For the first case the whole text is "AI variables 00000400: invalid variable
            // descriptor size". The parser is not given the key, so the prefix must come from the
            // loading side.
            EXPECT_EQ(std::string(error.what()),
                      Engine::Log::Format("AI variables %08X: ", 0x400 + static_cast<unsigned>(i)) +
                          cases[i].message);
        }
        EXPECT_EQ(Count<AI::VariableSet>(), 0u) << "the partly read set is freed";
    }
    // An empty resource is an empty set; one that ends after the track keys has no handlers.
    EXPECT_TRUE(Parse({}).descriptors.empty());
    EXPECT_EQ(Parse(base().Build()).handlerCount, 0u);
}

// A model's defaults with an instance's own variables merged in by name id.
TEST_F(VariableSetTest, OwnVariablesMergeByName) {
    ScriptResources r;
    r.Resource(0x100, 0x200, 0x500)
        .Items(0x200, {{0x400, ".ova"}})
        .Variables(0x400, VariableSetWriter().Int(0xA1, 1).IntArray(0xA2, {10, 11, 12, 13}).Int(0xA3, 3))
        .Variables(0x500, VariableSetWriter().IntArray(0xA2, {20, 21}).Int(0xA9, 99).Int(0xA1, 8));
    Open(r);
    AI::Instance* instance = Load(0x100);
    AI::PrepareVariableSet(*instance->model->variableSet);
    instance->model->prepared = 1;
    AI::SetUpInstanceVariables(*instance);
    // One use comes from the load and one from the setup.
    EXPECT_EQ(instance->model->useCount, 2);
    EXPECT_EQ(instance->ownVariables, nullptr) << "released once merged";
    EXPECT_EQ(Count<AI::VariableSet>(), 1u);
    // 4 bytes for the first int, 4 for the array header, 16 for its four elements and 4 for the
    // last int.
    EXPECT_EQ(instance->liveVariables.size(), 28u);
    EXPECT_FALSE(instance->defaultsPacked) << "28 bytes are not packed";
    const std::span<const std::uint8_t> defaults = AI::ReadStoredDefaults(*instance);
    const std::vector<std::uint8_t> d(defaults.begin(), defaults.end());
    // Matching goes by name id, not position: 0xA1 comes last in the instance's set but first in
    // the model's. 0xA9 has no counterpart in the model and is dropped, so the layout keeps its 28
    // bytes.
    EXPECT_EQ(ReadU32(d, 0), 8u);
    EXPECT_EQ(ReadU32(d, 4), 4u) << "the model's header stays";
    EXPECT_EQ(ReadU32(d, 8), 20u) << "count 2 into count 4: the first two elements";
    EXPECT_EQ(ReadU32(d, 12), 21u);
    // Element 2 lies past the two values supplied and keeps the model's default.
    EXPECT_EQ(ReadU32(d, 16), 12u);
    EXPECT_EQ(ReadU32(d, 24), 3u);
    // Copy by descriptor fills the live buffer.
    for (const AI::VariableDescriptor& descriptor : instance->model->variableSet->descriptors)
        AI::CopyVariable(descriptor, defaults, instance->liveVariables);
    // Comparing whole buffers shows that the copy carries the array header along with the
    // elements.
    EXPECT_EQ(instance->liveVariables, d);
    // Set up once only.
    AI::SetUpInstanceVariables(*instance);
    EXPECT_EQ(instance->model->useCount, 2);
}

TEST_F(VariableSetTest, DefaultsOver32BytesArePacked) {
    // The sizes sit on both sides of the limits: 32 stays plain and 33 is packed, 22000 is packed
    // and 22004 stays plain again.
    for (std::uint32_t size : {32u, 33u, 400u, 22000u, 22004u}) {
        SCOPED_TRACE(size);
        // The int takes 4 bytes and the array fills the rest in whole words. For size 33 that is
        // (33 - 4) / 4 = 7 elements, or 28 bytes, which leaves one byte that belongs to no
        // variable.
        const std::uint32_t count = (size - 4) / 4;
        std::vector<std::uint8_t> values(4 * count, 0);
        // Setting every seventh byte leaves the array mostly zero but not uniform, so shifted or
        // lost bytes show up in the comparison below.
        for (std::size_t i = 0; i < values.size(); i += 7)
            values[i] = static_cast<std::uint8_t>(i);
        VariableSetWriter model;
        model.Int(0xB0, 1).Variable(0xB1, 33, count, {}, values).ValueBytes(size);
        ScriptResources r;
        r.Resource(0x100, 0x200, 0x500)
            .Items(0x200, {{0x400, ".ova"}})
            .Variables(0x400, model)
            .Variables(0x500, VariableSetWriter().Int(0xB0, 77));
        // Each round reuses the same keys, so the previous round's loader goes before the new
        // resources are opened.
        loader.reset();
        Open(r);
        AI::Instance* instance = Load(0x100);
        ASSERT_EQ(instance->model->variableSet->values.size(), size);
        AI::SetUpInstanceVariables(*instance);
        EXPECT_EQ(instance->defaultsPacked != 0, size > 32 && size <= 22000);
        const std::span<const std::uint8_t> defaults = AI::ReadStoredDefaults(*instance);
        ASSERT_EQ(defaults.size(), instance->model->variableSet->values.size());
        // The instance overrides only the int, 1 with 77, so everything from byte 4 on must equal
        // the model's values, whether the defaults were packed or not.
        EXPECT_EQ(defaults[0], 77);
        EXPECT_TRUE(std::equal(defaults.begin() + 4, defaults.end(),
                               instance->model->variableSet->values.begin() + 4));
    }
}

TEST_F(VariableSetTest, UnpackingChecksItsLength) {
    std::vector<std::uint8_t> plain(100);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<std::uint8_t>(i / 3);
    std::vector<std::uint8_t> packed;
    ASSERT_TRUE(AI::PackDefaults(plain, packed));
    const std::span<const std::uint8_t> back = AI::UnpackDefaults(packed, plain.size());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), plain.begin(), plain.end()));
    // A length past the bytes after it, a size that does not match and a damaged stream fail.
    std::vector<std::uint8_t> longer = packed;
    // Packed data starts with the length of the stream after it; raising the low byte claims one
    // byte more than is there.
    longer[0] = static_cast<std::uint8_t>(longer[0] + 1);
    EXPECT_TRUE(AI::UnpackDefaults(longer, plain.size()).empty());
    // The caller has to pass the exact plain size: asking for 101 bytes where 100 were packed
    // fails rather than returning a shorter result.
    EXPECT_TRUE(AI::UnpackDefaults(packed, plain.size() + 1).empty());
    std::vector<std::uint8_t> damaged = packed;
    damaged.back() ^= 0xFF;
    EXPECT_TRUE(AI::UnpackDefaults(damaged, plain.size()).empty());
    // Failure is reported as an empty span, so a request for 0 bytes cannot be told from a failed
    // one.
    EXPECT_TRUE(AI::UnpackDefaults({}, 0).empty());
    std::vector<std::uint8_t> tooLarge(22001);
    // One byte over the limit gives false, and the caller has to keep such defaults plain.
    EXPECT_FALSE(AI::PackDefaults(tooLarge, packed));
}

TEST_F(VariableSetTest, PreparationResolvesReferencesAndMapsTypes) {
    // With this resolver 0x900 and code 40 give 0x928. For key 0 and code 47 it would return 47,
    // so the 0 expected below shows that an empty reference is not resolved.
    AI::VmHooks().referenceResolver = [](std::uint16_t code, std::uint32_t key) { return key ^ code; };
    AI::VariableSet set =
        Parse(VariableSetWriter().Reference(1, 40, 0x900).Int(2, 0x900).Reference(3, 47, 0).Build());
    AI::PrepareVariableSet(set);
    EXPECT_EQ(ReadU32(set.values, 0), 0x900u ^ 40);
    EXPECT_EQ(ReadU32(set.values, 4), 0x900u) << "an int is no reference";
    EXPECT_EQ(ReadU32(set.values, 8), 0u) << "key 0 stays 0";
    // Preparation replaces the resource's type code 40 in the descriptor itself, so code comparing
    // types has to know whether the set is already prepared.
    EXPECT_EQ(set.descriptors[0].type, AI::Type::ObjectRef);
    EXPECT_EQ(set.descriptors[1].type, AI::Type::Int);
}

} // namespace
