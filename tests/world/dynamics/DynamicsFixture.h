// A world for the dynamics tests: dynamic objects made through the real allocation, listed in the world's
// dynamics list in the order the test asks, with the clock's step time and the game time scale set for
// the test and put back afterwards.
#pragma once

#include "core/AppState.h"
#include "core/Clock.h"
#include "support/WorldBuilder.h"
#include "world/dynamics/Dynamics.h"

#include <gtest/gtest.h>

namespace Karnwick::Testing {

inline constexpr float Step = 1.0f / 60.0f;
// The record's active bit, without which the object step does nothing.
inline constexpr std::uint32_t ActiveFlag = 0x80000000;

class DynamicsTest : public ::testing::Test {
protected:
    DynamicsTest()
        : savedStep_(Engine::Core::Clock::Data().thisStepSeconds),
          savedScale_(Engine::Core::App().timeScale) {
        Engine::Core::Clock::Data().thisStepSeconds = Step;
        Engine::Core::App().timeScale = 1.0f;
    }
    ~DynamicsTest() override {
        Engine::Core::Clock::Data().thisStepSeconds = savedStep_;
        Engine::Core::App().timeScale = savedScale_;
    }

    // An active dynamic object at the origin with the dynamics flags given (the record's blocks follow
    // them), appended to the world's dynamics list.
    vur::ziz::GameObject& Dynamic(std::uint32_t dynamicsFlags = 0x80000000) {
        vur::ziz::GameObject& o =
            builder.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Dynamics).Get();
        o.state.active = 1;
        o.SetDynamicsFlags(dynamicsFlags);
        builder.World().dynamicsList.push_back({&o, o.flagWord});
        return o;
    }
    static Engine::World::Dynamics::State& S(vur::ziz::GameObject& o) { return *o.dynamics; }
    static Engine::Math::Vec3 Position(const vur::ziz::GameObject& o) {
        return o.worldTransform.matrix.Translation();
    }

    WorldBuilder builder;

private:
    float savedStep_;
    float savedScale_;
};

} // namespace Karnwick::Testing
