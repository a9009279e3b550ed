/*
 * Builds small objects from table rows and checks whether DrawsOwnGeometry answers 1 or 0 for
 * them. A set visual bit 3 or the copy argument gives 1 without help from the modifiers. Otherwise
 * object flag 0x2000 opens the modifier list, where the last entry with kind 34, a payload and a
 * usable state decides by its Replaces bit. Rows with two modifiers pin down that order.
 */
#include "collision/queries/OwnGeometry.h"

#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Engine::World::Components::Modifier;

constexpr std::uint32_t Active = 1u << 24;
constexpr std::uint32_t Disabled = 1u << 25;
// Stands in for Active when the call says there is an owner; without one, an entry with just this
// bit is passed over.
constexpr std::uint32_t OwnerDrawn = 1u << 27;
constexpr std::uint32_t Replaces = 1u << 28;

struct Spec {
    std::uint32_t kind;
    std::uint32_t flags;
    // True by default, so a row mentions the payload just when the entry must lack one.
    bool payload = true;
};

struct Case {
    const char* name;
    std::uint32_t visualFlags;
    std::uint32_t objectFlags;
    std::vector<Spec> modifiers;
    bool copy;
    bool owner;
    std::uint8_t expected;
};

TEST(CollisionOwnGeometryTest, VisualBitCopyAndTheLastActiveElementListDecide) {
    const Case cases[] = {
        {"visual bit 3", 0x8, 0x2000, {{34, Active}}, false, false, 1},
        {"a copy", 0, 0, {}, true, false, 1},
        {"no modifiers to draw", 0, 0, {{34, Active | Replaces}}, false, false, 0},
        {"active element list replacing", 0, 0x2000, {{34, Active | Replaces}}, false, false, 1},
        {"active element list not replacing", 0, 0x2000, {{34, Active}}, false, false, 0},
        {"the last active one decides", 0, 0x2000, {{34, Active | Replaces}, {34, Active}}, false, false, 0},
        {"a disabled last one is passed over",
         0,
         0x2000,
         {{34, Active}, {34, Active | Disabled | Replaces}},
         false,
         false,
         0},
        {"an inactive last one is passed over",
         0,
         0x2000,
         {{34, Active | Replaces}, {34, Replaces}},
         false,
         false,
         1},
        {"owner-drawn only counts with an owner", 0, 0x2000, {{34, OwnerDrawn | Replaces}}, false, false, 0},
        {"owner-drawn with an owner", 0, 0x2000, {{34, OwnerDrawn | Replaces}}, false, true, 1},
        {"other kinds do not count", 0, 0x2000, {{1, Active | Replaces}}, false, false, 0},
        {"an element list without a payload does not count",
         0,
         0x2000,
         {{34, Active | Replaces, false}},
         false,
         false,
         0},
    };
    for (const Case& c : cases) {
        vur::ziz::GameObject object;
        Engine::Render::ObjectVisual visual;
        visual.visualFlags = c.visualFlags;
        object.visual = &visual;
        object.flagWord = c.objectFlags;
        // Sized once before pointers are taken: growing the vector later could move the elements
        // and leave the object's list pointing at freed memory.
        std::vector<Modifier> modifiers(c.modifiers.size());
        for (std::size_t i = 0; i < c.modifiers.size(); ++i) {
            modifiers[i].kind = c.modifiers[i].kind;
            modifiers[i].flags = c.modifiers[i].flags;
            if (c.modifiers[i].payload)
                modifiers[i].payload = std::make_shared<int>(0);
            object.modifiers.push_back(&modifiers[i]);
        }
        EXPECT_EQ(Engine::Collision::DrawsOwnGeometry(&object, c.copy, c.owner), c.expected) << c.name;
        // Locals die in reverse order, so the modifiers and the visual go before the object;
        // unhooking them keeps the object from outliving what it points to.
        object.modifiers.clear();
        object.visual = nullptr;
    }
    EXPECT_EQ(Engine::Collision::DrawsOwnGeometry(nullptr, false, false), 0);
}

} // namespace
