/*
 * Exercises the texture store and the procedural textures in it: records are inserted, replaced,
 * followed through references and animations, stepped over time and removed. Changes to a record
 * give it a larger version and are reported by key to a callback, which the fixture collects in a
 * list. Tests that check this list clear it after their setup, because insertions are reported as
 * well. A store has to be installed before records or animations can be added. Stepping takes
 * either an explicit length or the clock's, and both move animations and procedural pixels.
 */
#include "resources/textures/TextureStore.h"
#include "resources/textures/Procedural.h"

#include "core/Clock.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tx = Engine::Resource::Textures;

namespace {

// One tick of 1/60 s, the unit in which the frame durations below are counted.
constexpr float Step = 0.016666668f;

class TextureStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        tx::InstallStore(std::make_unique<tx::Store>());
        // The callback captures this fixture and logs keys in the order they are reported, so
        // tests can compare order as well as content.
        tx::SetChangeCallback([this](std::uint32_t key) { changed.push_back(key); });
    }
    void TearDown() override { tx::InstallStore(nullptr); }

    // By default the record holds a single 32-bit pixel. Passing false for pixels leaves it empty,
    // which is what makes Resolve follow a type-7 record to its reference.
    static std::unique_ptr<tx::Texture> Record(std::uint32_t key, std::uint8_t type = 6,
                                               std::uint32_t reference = tx::NoKey, bool pixels = true) {
        auto record = tx::NewTexture();
        record->key = key;
        record->type = type;
        record->referenceKey = reference;
        if (pixels)
            record->pixels.assign(4, 0xAB);
        return record;
    }

    std::vector<std::uint32_t> changed;
};

// 64-bit FNV-1a: each byte is mixed in before the multiplication, whose overflow wraps as unsigned
// arithmetic does. It reduces a whole frame to one number that can be compared with a stored
// value.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

TEST_F(TextureStoreTest, NewRecordHasTheInitialState) {
    auto record = tx::NewTexture();
    EXPECT_EQ(record->key, 0u);
    EXPECT_EQ(record->bitDepth, 32);
    EXPECT_EQ(record->paletteKey, 0xFFFFFFFFu);
    EXPECT_EQ(record->referenceKey, 0xFFFFFFFFu);
    EXPECT_EQ(record->mipCount, 1u);
    EXPECT_EQ(record->version, 0u);
    EXPECT_EQ(record->font.valid, 0);
    EXPECT_TRUE(record->pixels.empty());
}

TEST_F(TextureStoreTest, InsertingAStoredKeyReplacesItWithALargerVersion) {
    tx::InsertTexture(Record(7));
    const std::uint64_t first = tx::Find(7)->version;
    changed.clear();
    auto replacement = Record(7);
    replacement->width = 99;
    // The replacement still has version 0 from NewTexture, so the larger number checked below is
    // given by the insertion. Replacing reports the key once, not once for a removal and again for
    // the new record.
    tx::InsertTexture(std::move(replacement));
    ASSERT_NE(tx::Find(7), nullptr);
    EXPECT_EQ(tx::Find(7)->width, 99u);
    EXPECT_GT(tx::Find(7)->version, first);
    EXPECT_EQ(changed, std::vector<std::uint32_t>{7});
}

// Without a store, the calls that would add something throw, lookups return null, and removing or
// stepping quietly does nothing. This is a plain TEST because the fixture would install a store.
TEST(TextureStoreWithout, InsertAndAnimationThrowWithoutAStore) {
    tx::InstallStore(nullptr);
    try {
        tx::InsertTexture(tx::NewTexture());
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Texture resources are not initialized");
    }
    EXPECT_THROW(tx::SetAnimation(1, {}), std::logic_error);
    EXPECT_EQ(tx::Find(1), nullptr);
    EXPECT_EQ(tx::Resolve(1), nullptr);
    tx::RemoveTexture(1);
    tx::StepAnimatedTextures(Step);
}

// The limit is 255 frames, the largest count that fits in one byte. A refused animation leaves
// nothing behind for its key, and the frame textures need not be stored when the animation is set.
TEST_F(TextureStoreTest, AnimationOf256FramesIsRefused) {
    std::vector<tx::AnimationFrame> frames(256, {1, 2});
    try {
        tx::SetAnimation(5, frames);
        FAIL();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Animated texture exceeds the serialized frame count");
    }
    EXPECT_TRUE(tx::AnimationFrames(5).empty());
    frames.pop_back();
    tx::SetAnimation(5, frames);
    EXPECT_EQ(tx::AnimationFrames(5).size(), 255u);
}

TEST_F(TextureStoreTest, AnimatedKeyAdvancesEveryThirdStepWithDurationsOfTwo) {
    tx::InsertTexture(Record(10));
    tx::InsertTexture(Record(11));
    tx::InsertTexture(Record(12));
    // A frame moves on when the ticks spent on it exceed its duration, so a duration of 2 lasts
    // three steps. Key 10 is current before the first step and after steps 1 and 2; step 3 shows
    // 11, step 6 shows 12 and step 9 wraps round to 10.
    tx::SetAnimation(1, {{10, 2}, {11, 2}, {12, 2}});
    std::vector<std::uint32_t> shown;
    for (int step = 0; step < 9; ++step) {
        tx::StepAnimatedTextures(Step);
        shown.push_back(tx::Resolve(1)->key);
    }
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{10, 10, 11, 11, 11, 12, 12, 12, 10}));
}

TEST_F(TextureStoreTest, BadStepLengthsChangeNothing) {
    tx::InsertTexture(Record(10));
    tx::InsertTexture(Record(11));
    // Durations of 0 leave no waiting time that could hide a wrongly counted tick.
    tx::SetAnimation(1, {{10, 0}, {11, 0}});
    auto procedural = Record(20);
    procedural->width = procedural->height = 16;
    procedural->procedural = tx::CreateProceduralState(16, 16, 1);
    tx::InsertTexture(std::move(procedural));
    // This is a copy of the pixels, so it still holds the old image if a step redraws the texture.
    const auto before = tx::Find(20)->pixels;
    const std::uint64_t version = tx::Find(20)->version;
    for (float dt : {-Step, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        tx::StepAnimatedTextures(dt);
    EXPECT_EQ(tx::Resolve(1)->key, 10u);
    EXPECT_EQ(tx::Find(20)->pixels, before);
    EXPECT_EQ(tx::Find(20)->version, version);
}

// The per-step update takes the clock's scaled seconds of the step: a step of a faster or slower time
// scale moves the frames on by more or fewer 1/60 s ticks, and a step of zero, negative or no finite
// length moves nothing.
TEST_F(TextureStoreTest, TheStepTakesTheClocksScaledSecondsOfTheStep) {
    const Engine::Core::Clock::State savedClock = Engine::Core::Clock::Data();
    // The frame shown and the procedural texture are judged separately. Three ticks pass the
    // duration of 2, whether they come as one step at scale 3 or as six steps at half speed, so
    // both show key 11. A step of zero length leaves the frame at 10 but still gives the
    // procedural texture a new version, while negative, infinite and not-a-number steps change
    // neither.
    struct Case {
        const char* name;
        float stepSeconds;
        int steps;
        std::uint32_t shown;
        bool pixelsChange;
    } const cases[] = {
        {"one step of 1/60 s", Step, 1, 10, true},
        {"time scale 3", 3 * Step, 1, 11, true},
        {"slow motion, half speed", 0.5f * Step, 6, 11, true},
        {"world stopped", 0.0f, 6, 10, true},
        {"negative", -Step, 6, 10, false},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 6, 10, false},
        {"infinite", std::numeric_limits<float>::infinity(), 6, 10, false},
    };
    for (const Case& c : cases) {
        // A fresh store for each case puts the animation back to its first frame, so no ticks
        // carry over from the case before.
        tx::InstallStore(std::make_unique<tx::Store>());
        tx::InsertTexture(Record(10));
        tx::InsertTexture(Record(11));
        tx::InsertTexture(Record(12));
        tx::SetAnimation(1, {{10, 2}, {11, 2}, {12, 2}});
        auto procedural = Record(20);
        procedural->width = procedural->height = 16;
        procedural->procedural = tx::CreateProceduralState(16, 16, 1);
        tx::InsertTexture(std::move(procedural));
        const std::uint64_t version = tx::Find(20)->version;

        Engine::Core::Clock::Data().thisStepSeconds = c.stepSeconds;
        for (int step = 0; step < c.steps; ++step)
            tx::StepAnimatedTextures();
        EXPECT_EQ(tx::Resolve(1)->key, c.shown) << c.name;
        EXPECT_EQ(tx::Find(20)->version != version, c.pixelsChange) << c.name;
    }
    // The clock is global, so its saved state is put back for the tests that run later.
    Engine::Core::Clock::Data() = savedClock;
}

TEST_F(TextureStoreTest, ResolveFollowsReferencesAndEndsCycles) {
    // Two references to each other: a cycle.
    tx::InsertTexture(Record(1, 7, 2, false));
    tx::InsertTexture(Record(2, 7, 1, false));
    EXPECT_EQ(tx::Resolve(1), nullptr);
    // A shared descriptor whose reference is not stored resolves to itself.
    tx::InsertTexture(Record(3, 4, 0x999));
    EXPECT_EQ(tx::Resolve(3), tx::Find(3));
    // A long chain ends at its bitmap.
    for (std::uint32_t k = 100; k < 140; ++k)
        tx::InsertTexture(Record(k, 7, k + 1, false));
    // Records 100 to 139 each point to the next key, so Resolve has to follow 40 references to get
    // here.
    tx::InsertTexture(Record(140));
    EXPECT_EQ(tx::Resolve(100), tx::Find(140));
    // A cycle entered after a long run, through an animation.
    tx::InsertTexture(Record(140, 7, 150, false));
    // Key 140 now leads to animation 150, whose only frame is 120, closing the loop 120 to 140,
    // 150, 120. Starting at 100, the walk passes 20 records before it enters the loop, so
    // comparing with the starting key alone would not end it.
    tx::SetAnimation(150, {{120, 1}});
    EXPECT_EQ(tx::Resolve(100), nullptr);
    // A type-7 record with pixels is itself.
    tx::InsertTexture(Record(200, 7, 1, true));
    // Its reference, key 1, is part of a cycle, so a result other than null also shows that the
    // reference was not followed.
    EXPECT_EQ(tx::Resolve(200), tx::Find(200));
    EXPECT_EQ(tx::Resolve(12345), nullptr);
}

TEST_F(TextureStoreTest, ReleaseAllDropsOnlyProceduralTextures) {
    tx::InsertTexture(Record(1));
    auto procedural = Record(2);
    procedural->width = 16;
    procedural->height = 16;
    procedural->procedural = tx::CreateProceduralState(16, 16, 1);
    tx::InsertTexture(std::move(procedural));
    // Insertion has replaced the four bytes from Record with a full image: 16 x 16 pixels of 4
    // bytes.
    EXPECT_EQ(tx::Find(2)->pixels.size(), 1024u);
    changed.clear();
    tx::ReleaseAll();
    EXPECT_NE(tx::Find(1), nullptr);
    EXPECT_EQ(tx::Find(2), nullptr);
    EXPECT_EQ(changed, std::vector<std::uint32_t>{2});
    EXPECT_TRUE(tx::CurrentStore()->proceduralKeys.empty());
}

TEST_F(TextureStoreTest, ClearStoreNotifiesEveryRecord) {
    tx::InsertTexture(Record(1));
    tx::InsertTexture(Record(2));
    tx::SetAnimation(3, {{1, 1}});
    changed.clear();
    tx::ClearStore();
    // Key 3 has only an animation and no record, so it is not reported, though its frames are
    // dropped too. The store itself stays installed and can be used again.
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(tx::CurrentStore()->records.empty());
    EXPECT_TRUE(tx::AnimationFrames(3).empty());
}

TEST_F(TextureStoreTest, MarkChangedGivesAFreshVersionAndNotifies) {
    tx::InsertTexture(Record(1));
    const std::uint64_t version = tx::Find(1)->version;
    changed.clear();
    tx::MarkChanged(1);
    // No record is stored under key 2, yet the callback is still told about it.
    tx::MarkChanged(2);
    EXPECT_GT(tx::Find(1)->version, version);
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{1, 2}));
}

// The pairs sit on either side of each limit: kind 1 needs more than 8 pixels on both sides, kind
// 2 at least 3 across and 4 down, and kind 0 takes widths from 1 to 4096. Kind 3 is refused at a
// size that suits kind 1. A refusal is a null result, not an exception.
TEST(ProceduralState, RejectsSizesAndKinds) {
    struct Case {
        std::uint32_t w, h, kind;
        bool made;
    } cases[] = {{16, 16, 1, true}, {9, 9, 1, true},    {8, 16, 1, false},   {16, 8, 1, false},
                 {3, 4, 2, true},   {2, 4, 2, false},   {3, 3, 2, false},    {1, 1, 0, true},
                 {0, 4, 0, false},  {4096, 1, 0, true}, {4097, 1, 0, false}, {16, 16, 3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(tx::CreateProceduralState(c.w, c.h, c.kind) != nullptr, c.made)
            << c.w << "x" << c.h << " " << c.kind;
}

TEST(ProceduralState, RampsOfRipplesAndGlow) {
    auto ripple = tx::CreateProceduralState(16, 16, 1);
    EXPECT_EQ(ripple->ramp[0], 0u);
    // The polynomial gives just below 1 at pi / 2 (alpha 254) and 1 at 5 pi / 2; grey only above 128.
    EXPECT_EQ(ripple->ramp[32], 0xFE000000u);
    EXPECT_EQ(ripple->ramp[160], 0xFF808080u);
    auto glow = tx::CreateProceduralState(4, 4, 2);
    // The entries climb in steps of 4. Index 1 has 4 in the upper three bytes; by index 65 those
    // are full and the lowest byte has reached 4. At 130 all four bytes are full, and at 193 they
    // have fallen to 0xF8.
    EXPECT_EQ(glow->ramp[1], 0x04040400u);
    EXPECT_EQ(glow->ramp[65], 0xFFFFFF04u);
    EXPECT_EQ(glow->ramp[130], 0xFFFFFFFFu);
    EXPECT_EQ(glow->ramp[193], 0xF8F8F8F8u);
}

TEST_F(TextureStoreTest, RipplesMatchGoldenPixelsFromAFixedSeed) {
    auto record = Record(30);
    record->pixels.clear();
    record->width = 32;
    record->height = 24;
    record->procedural = tx::CreateProceduralState(32, 24, 1);
    tx::InsertTexture(std::move(record));
    // Seeding right before the first step makes the random sequence independent of the tests that
    // ran earlier. The hashes below depend on it, so a change in the number or order of random
    // draws during the steps can alter them.
    Engine::Core::RandomState() = 12345;
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint8_t> previous = tx::Find(30)->pixels;
    for (int step = 1; step <= 40; ++step) {
        tx::StepAnimatedTextures(Step);
        const auto& pixels = tx::Find(30)->pixels;
        EXPECT_NE(pixels, previous) << "step " << step;
        previous = pixels;
        if (step % 10 == 0)
            hashes.push_back(Fnv1a(pixels));
    }
    EXPECT_EQ(tx::CurrentStore()->proceduralStepCounter, 40u);
    EXPECT_EQ(hashes, (std::vector<std::uint64_t>{17175623228299530093ull, 6533974866820062297ull,
                                                  3425999446773364226ull, 300887608248467819ull}));
}

TEST_F(TextureStoreTest, GlowSpreadsIntensityTwoRowsDown) {
    auto record = Record(40);
    record->width = 8;
    record->height = 8;
    record->procedural = tx::CreateProceduralState(8, 8, 2);
    // Row 3, column 4 of an 8-wide buffer is index 28. The value has to be set before insertion,
    // which takes the record away. Index 1 holds the input before the step and the output after
    // it.
    record->procedural->intensities[1][3 * 8 + 4] = 200;
    tx::InsertTexture(std::move(record));
    tx::StepAnimatedTextures(Step);
    const tx::Texture& glow = *tx::Find(40);
    // Neighbours of (row 3, column 4) average 50, fade to 47, and land two rows down.
    const auto& written = glow.procedural->intensities[1];
    // The cell at row 2, column 4 sees 200 below it and zeros on its other sides: 200 / 4 = 50,
    // less 3 is 47, stored at row 4. The cells below, left and right of the bright one get 47 in
    // the same way.
    EXPECT_EQ(written[(2 + 2) * 8 + 4], 47);
    EXPECT_EQ(written[(4 + 2) * 8 + 4], 47);
    EXPECT_EQ(written[(3 + 2) * 8 + 3], 47);
    EXPECT_EQ(written[(3 + 2) * 8 + 5], 47);
    // The bright cell's own four neighbours are all 0 and its own value does not count, so it
    // yields 0, and the fade does not go below that.
    EXPECT_EQ(written[(3 + 2) * 8 + 4], 0);
    // The pixels show this step's source buffer through the ramp.
    auto pixel = [&glow](std::size_t p) {
        // The bytes are joined lowest first. The top byte is widened to unsigned before the shift
        // by 24, which could otherwise reach the sign bit of an int.
        return static_cast<std::uint32_t>(glow.pixels[p * 4]) | glow.pixels[p * 4 + 1] << 8 |
               glow.pixels[p * 4 + 2] << 16 | static_cast<std::uint32_t>(glow.pixels[p * 4 + 3]) << 24;
    };
    EXPECT_EQ(pixel(3 * 8 + 4), glow.procedural->ramp[200]);
    EXPECT_EQ(pixel(0), 0u);
}

} // namespace
