// The cloak test over an object's render-effect selectors.
#include "render/CloakEffect.h"

#include "core/AppState.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace C = Engine::World::Components;

TEST(CloakEffectTest, OnlyAnActiveObjectOfALaterGameWithSelectorSixIsCloaked) {
    // The first two rows meet every condition, and the others break one apiece: game, active byte,
    // selector value, selector record or modifier kind.
    const struct Case {
        const char* name;
        int game;
        std::uint8_t active;
        std::uint32_t kind;
        int selector; // -1: no selector record
        bool expected;
    } cases[] = {
        {"second game", 1, 1, 28, 6, true},     {"third game", 2, 1, 28, 6, true},
        {"first game", 0, 1, 28, 6, false},     {"inactive", 2, 0, 28, 6, false},
        {"another effect", 2, 1, 28, 5, false}, {"no selector record", 2, 1, 28, -1, false},
        {"another kind", 2, 1, 23, 6, false},
    };
    const int savedGame = Engine::Core::App().gameIndex;
    for (const Case& c : cases) {
        Engine::Core::App().gameIndex = c.game;
        vur::ziz::GameObject object;
        object.state.active = c.active;
        // An unrelated modifier and a null entry stand before the real one, so the search has to
        // pass both to find it.
        C::Modifier* other = C::NewModifier();
        other->kind = 9;
        C::Modifier* m = C::NewModifier();
        m->kind = c.kind;
        auto fx = std::make_shared<C::FxController>();
        if (c.selector >= 0) {
            fx->a = std::make_unique<C::FxSelectorA>();
            fx->a->selector = static_cast<std::uint32_t>(c.selector);
        } else {
            // Removes the record outright, so the test does not depend on whether a new controller
            // starts with one.
            fx->a.reset();
        }
        m->payload = fx;
        object.modifiers = {other, nullptr, m};
        EXPECT_EQ(Engine::Render::HasCloakEffect(object), c.expected) << c.name;
        // The list holds plain pointers, so it is emptied before the records are destroyed.
        object.modifiers.clear();
        C::DestroyModifierRecord(m);
        C::DestroyModifierRecord(other);
    }
    // The game index is process-wide, and the loop leaves it at the last row's value.
    Engine::Core::App().gameIndex = savedGame;
}

} // namespace
