// Every fixture of the world and object decoders at every truncated length: each gives null, false or
// the decoder's error, never a read past the data (run under the asan preset), and leaves no object and
// no request behind. The compact layout's sweep runs with a streamed pack (WorldPackThreadedTest).
#include "render/ObjectVisual.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/ObjectResourceFixture.h"
#include "world/decode/VisualRecords.h"

#include <stdexcept>

namespace Res = Engine::Resource;
using namespace Karnwick::Testing;

namespace {

using ObjectResourceTruncation = ObjectResourceTest;

TEST_F(ObjectResourceTruncation, GameObjectsInTheFullLayout) {
    for (int game : {0, 1, 2}) {
        SetGame(game);
        loader = std::make_unique<Res::GameResourceLoader>(nullptr);
        const std::vector<std::uint8_t> bytes = EverySectionGameObject(true, game);
        ExpectEveryPrefixFails(0x100, bytes);
    }
}

TEST_F(ObjectResourceTruncation, VisualRecordsAndWorldHeaders) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    for (std::uint32_t version : {2u, 3u, 5u, 6u, 9u, 12u}) {
        VisualRecordWriter writer(version, true);
        writer.indices = {7};
        writer.textureKey = 0x9001;
        writer.textureLists = {{1, 2, 3, 4, 5, 6}, {}};
        writer.selector = 1;
        const std::vector<std::uint8_t> bytes = writer.Bytes();
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
            Engine::Render::ObjectVisual visual;
            const std::uint8_t* cursor = cut.data();
            EXPECT_FALSE(Res::ReadVisualRecord(*loader, cursor, cut.data() + cut.size(), version, visual))
                << version << " at " << length;
            EXPECT_LE(cursor, cut.data() + cut.size());
        }
    }
    Res::Requests::Clear();

    const std::vector<std::uint8_t> header = ZizWriter().Bytes();
    for (std::size_t length = 0; length < header.size(); ++length) {
        OpenWith(0x10, std::vector<std::uint8_t>(header.begin(), header.begin() + static_cast<long>(length)));
        vur::ziz::WorldContainer* world = nullptr;
        Res::Requests::Enqueue(0x10, &world, Res::LoadWorldResource);
        Res::Requests::Resolve(*loader);
        EXPECT_EQ(world, nullptr) << length;
    }
}

} // namespace
