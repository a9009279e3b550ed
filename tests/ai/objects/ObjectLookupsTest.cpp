// How scripts name objects and their resources: tokens and keys to objects, and reference numbers and
// keys to the reference records of an object's visual.
#include "ai/ScriptObjectsFixture.h"

#include "ai/objects/ObjectLookups.h"
#include "render/ObjectVisual.h"
#include "render/ReferenceRecord.h"

#include <memory>
#include <vector>

namespace {

namespace AI = Engine::AI;
namespace Objects = Engine::World::Objects;
namespace Render = Engine::Render;

// Registers objects and reference records with the loader under chosen keys and checks which of
// them the AI lookups return. Object lookups take a token or a key; reference lookups take a
// number into the record list of the object's visual, or a key that needs no object. ListOfThree
// builds that list, and the tests compare addresses to tell its records apart.
class ObjectLookupsTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    // A kind-4 list of three kind-5 records, each with two elements whose first byte names the record.
    Render::ReferenceRecord& ListOfThree() {
        list = std::make_unique<Render::ReferenceRecord>(Render::ReferenceListKind);
        for (std::uint8_t i = 0; i < 3; ++i) {
            entries.push_back(std::make_unique<Render::ReferenceRecord>(Render::ReferenceElementsKind));
            entries.back()->elements.resize(2);
            entries.back()->elements[0][0] = static_cast<std::uint8_t>(10 + i);
            // The list takes plain pointers while entries keeps the ownership; each record is its
            // own allocation, so it stays put when entries grows.
            list->list.push_back(entries.back().get());
        }
        return *list;
    }
    std::unique_ptr<Render::ReferenceRecord> list;
    std::vector<std::unique_ptr<Render::ReferenceRecord>> entries;
};

TEST_F(ObjectLookupsTest, ValuesNameObjectsByTokenOrByTheKeyOfARegisteredObject) {
    vur::ziz::GameObject& object = world->Object().Get();
    loader.Register(0x3000010, &object);
    vur::ziz::GameObject unregistered;
    loader.Register(0x3000020, &unregistered);
    EXPECT_EQ(AI::ObjectFromToken(Objects::TokenOf(&object)), &object);
    EXPECT_EQ(AI::ObjectFromToken(0x3000010), &object);
    EXPECT_EQ(AI::ObjectFromToken(0x3000020), nullptr) << "a loaded object without a token";
    EXPECT_EQ(AI::ObjectFromToken(0x3000030), nullptr) << "an unknown key";
    EXPECT_EQ(AI::ObjectFromToken(0), nullptr);
}

TEST_F(ObjectLookupsTest, ReferencesResolveThroughTheVisualsRecordOrByKey) {
    vur::ziz::GameObject& object =
        world->Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Visual).Get();
    ASSERT_NE(object.visual, nullptr);
    Render::ReferenceRecord& records = ListOfThree();
    object.visual->referenceRecord = &records;
    // The list has three records, so number 7 gives 7 mod 3 = 1.
    EXPECT_EQ(AI::ResolveResourceRef(&object, 7), entries[1].get()) << "numbers wrap around the list";
    loader.Register(0x2000000, &records);
    EXPECT_EQ(AI::ResolveResourceRef(nullptr, 0x2000000), &records);
    loader.Register(0x2000001, &object);
    EXPECT_EQ(AI::ResolveResourceRef(nullptr, 0x2000001), nullptr) << "a key that names no reference record";

    // Sub-index 5 lies past the list of three: game 1 finds nothing, while game 2 wraps it to 5
    // mod 3 = 2. Element 2 gives null because each record has only elements 0 and 1, and in game 0
    // sub-index -1 gives null as well.
    const struct {
        int game;
        std::int32_t subIndex, element;
        int record; // -1: none
    } cases[] = {{1, 1, 0, 1}, {1, 5, 0, -1}, {2, 5, 0, 2}, {2, 0, 2, -1}, {0, -1, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "game " << c.game << " sub-index " << c.subIndex);
        Engine::Core::App().gameIndex = c.game;
        std::uint8_t* element = AI::ResourceRefElement(nullptr, 0x2000000, c.subIndex, c.element);
        if (c.record < 0)
            EXPECT_EQ(element, nullptr);
        else
            EXPECT_EQ(element, entries[static_cast<std::size_t>(c.record)]->elements[0].data());
    }
    // The fixture owns the record list, so the visual is not left pointing at it.
    object.visual->referenceRecord = nullptr;
}

} // namespace
