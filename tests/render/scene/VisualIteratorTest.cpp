// The iterator over drawn objects while the list changes, and the world handle a visual keeps.
#include "render/scene/VisualIterator.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Engine::Render::VisualIterator;
using Karnwick::Testing::WorldBuilder;
namespace refs = Engine::Resource::References;

TEST(VisualIteratorTest, SkipsUndrawnAndEmptyEntriesAndFollowsAMovedEntry) {
    WorldBuilder world;
    vur::ziz::GameObject& a = world.BoxAt(0, 0, 0, 1);
    vur::ziz::GameObject& b = world.BoxAt(1, 0, 0, 1);
    vur::ziz::GameObject& c = world.BoxAt(2, 0, 0, 1);
    vur::ziz::GameObject& d = world.BoxAt(3, 0, 0, 1);
    b.bytes.culled = 1;
    vur::ziz::ObjectList list = {{&a, 0}, {&b, 0}, {nullptr, 0}, {&c, 0}, {&d, 0}};
    VisualIterator it(list);
    EXPECT_EQ(it.Next(), &a);
    EXPECT_EQ(it.Next(), &c) << "culled and empty entries are skipped";
    list.erase(list.begin()); // d moves one place down: the index is found again
    EXPECT_EQ(it.Next(), &d);
    EXPECT_EQ(it.Next(), nullptr);

    vur::ziz::ObjectList shrinking = {{&a, 0}, {&c, 0}};
    VisualIterator gone(shrinking);
    EXPECT_EQ(gone.Next(), &a);
    shrinking.pop_back(); // the current object left the list: the walk ends
    EXPECT_EQ(gone.Next(), nullptr);
    vur::ziz::ObjectList empty;
    EXPECT_EQ(VisualIterator(empty).Next(), nullptr);
}

TEST(VisualIteratorTest, AVisualRebindsItsWorldHandleAndRetriesWhenNoSlotIsFree) {
    const int top = refs::TopIndex();
    WorldBuilder world;
    vur::ziz::WorldContainer& first = world.World();
    vur::ziz::WorldContainer& second = world.OtherWorld();
    Engine::Render::ObjectVisual visual;
    Engine::Render::BindWorldHandle(visual, nullptr);
    EXPECT_EQ(visual.worldHandle, nullptr);
    Engine::Render::BindWorldHandle(visual, &first);
    ASSERT_NE(visual.worldHandle, nullptr);
    const refs::Handle* bound = visual.worldHandle.get();
    Engine::Render::BindWorldHandle(visual, &first);
    EXPECT_EQ(visual.worldHandle.get(), bound) << "the same world keeps its handle";
    EXPECT_EQ(bound->referenceCount, 1);

    // Every other slot taken: the rebinding lets go of the old handle and holds none.
    std::vector<refs::HandlePtr> taken;
    std::vector<int> owners(refs::SlotCount);
    for (int i = 0; i < refs::SlotCount; ++i)
        if (refs::HandlePtr h = refs::AcquireByObject(&owners[i]))
            taken.push_back(std::move(h));
    Engine::Render::BindWorldHandle(visual, &second);
    EXPECT_NE(visual.worldHandle, nullptr) << "the released slot was free again for the new world";
    visual.worldHandle.reset();
    taken.push_back(refs::AcquireByObject(&owners[0] + 1000));
    ASSERT_NE(taken.back(), nullptr);
    Engine::Render::BindWorldHandle(visual, &second);
    EXPECT_EQ(visual.worldHandle, nullptr) << "no slot: none held";
    taken.pop_back();
    Engine::Render::BindWorldHandle(visual, &second);
    ASSERT_NE(visual.worldHandle, nullptr) << "the next call tries again";
    EXPECT_EQ(visual.worldHandle->object, &second);
    taken.clear();
    visual.worldHandle.reset();
    // The top index only steps down from its own slot; with no handle taken before, the table is put back
    // as it was.
    if (top == -1)
        refs::ResetAll();
}

} // namespace
