/*
 * Checks how a streamed texture is picked from a pack that may hold several records under one key.
 * A reference record is taken at once; for a raw one the reader goes on to a second record with
 * the key and falls back to the first if the pack ends.
 */
#include "resources/textures/StreamedTextureRead.h"

#include "support/TextureFixtures.h"

#include <gtest/gtest.h>

namespace tx = Engine::Resource::Textures;
using namespace Karnwick::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A pack whose records become visible one ReadNext at a time.
class FakePack : public tx::StreamedRecords {
public:
    std::vector<std::pair<std::uint32_t, Bytes>> pack;
    // Count reports this number and not the size of the pack, so records behind it cannot be found
    // until ReadNext uncovers them.
    std::size_t visible = 0;
    int pumps = 0;

    std::size_t Count() const override { return visible; }
    std::uint32_t KeyAt(std::size_t i) const override { return pack[i].first; }
    bool PayloadAt(std::size_t i, Bytes& out) override {
        out = pack[i].second;
        return true;
    }
    bool CanReadMore() const override { return visible < pack.size(); }
    bool ReadNext() override {
        if (visible >= pack.size())
            return false;
        ++visible;
        return true;
    }
    void Pump() override { ++pumps; }
};

constexpr std::uint32_t StreamedKey = 0x500;

Bytes Reference() {
    // The second field is the type: 7 is a reference, 6 below a raw texture. The fill byte of the
    // raw ones tells records with the same key apart.
    return TextureResource({StreamedKey, 7, 0, 0, 4, 4, 0}, Bytes(8, 0));
}
Bytes Raw(std::uint8_t fill) {
    return TextureResource({StreamedKey, 6, 16, 0, 1, 1, 0}, Bytes(4, fill));
}

TEST(StreamedTextureRead, SingleReferenceIsTakenAsItIs) {
    FakePack pack;
    pack.pack = {{StreamedKey, Reference()}, {0x1, Bytes(4)}, {StreamedKey, Raw(1)}};
    pack.visible = 1;
    Bytes out;
    ASSERT_TRUE(tx::ReadStreamedTexture(pack, StreamedKey, out));
    EXPECT_EQ(out, Reference());
    // The second record with this key was not waited for.
    EXPECT_EQ(pack.visible, 1u);
}

TEST(StreamedTextureRead, SecondRecordWinsOverTheFirst) {
    FakePack pack;
    pack.pack = {{StreamedKey, Raw(1)}, {0x1, Bytes(4)}, {StreamedKey, Raw(2)}, {StreamedKey, Raw(3)}};
    pack.visible = 1;
    Bytes out;
    ASSERT_TRUE(tx::ReadStreamedTexture(pack, StreamedKey, out));
    EXPECT_EQ(out, Raw(2));
    // Two reads uncover the record at index 2, with one Pump for each read. The third record with
    // the key stays unread.
    EXPECT_EQ(pack.visible, 3u);
    EXPECT_EQ(pack.pumps, 2);
}

TEST(StreamedTextureRead, FirstRecordWhenThePackEnds) {
    FakePack pack;
    pack.pack = {{0x1, Bytes(4)}, {StreamedKey, Raw(1)}, {0x2, Bytes(4)}};
    Bytes out;
    ASSERT_TRUE(tx::ReadStreamedTexture(pack, StreamedKey, out));
    EXPECT_EQ(out, Raw(1));
    // Hides the records again, so the search for a key that is not there has to run through the
    // whole pack before it fails.
    pack.visible = 0;
    EXPECT_FALSE(tx::ReadStreamedTexture(pack, 0x999, out));
}

} // namespace
