// The object natives' tests: script machine tests with a world of objects (ai/ScriptObjectsFixture.h),
// every native of the running game registered (the handler tables go back afterwards), and helpers that
// run assembler text with an object selected and read what it pushed.
#pragma once

#include "ai/ScriptObjectsFixture.h"

#include "ai/natives/Registration.h"
#include "core/AppState.h"
#include "core/math/Vector.h"
#include "support/ObjectNativesKit.h"
#include "world/objects/GameObject.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

namespace Karnwick::Testing {

class ObjectNativesTest : public ScriptObjectsTest {
protected:
    // An event handler that counts its runs in the instance's first int variable.
    static constexpr const char* CountEvent = "var int 0\n op inc";

    void SetUp() override {
        ScriptObjectsTest::SetUp();
        tables.emplace();
        Engine::AI::Natives::RegisterAll();
    }
    void TearDown() override {
        tables.reset();
        ScriptObjectsTest::TearDown();
    }

    // Switches the running game and registers its natives.
    void InGame(int index) {
        Engine::Core::App().gameIndex = index;
        Engine::AI::Natives::RegisterAll();
    }

    vur::ziz::GameObject& Plain(std::uint32_t flags = vur::ziz::ObjectFlags::Hierarchy) {
        return world->Object(flags).Get();
    }

    // Runs the text with on selected and current running; returns the run's status.
    int Call(const std::string& text, vur::ziz::GameObject* on, vur::ziz::GameObject* current = nullptr,
             Engine::AI::Instance* instance = nullptr) {
        Engine::AI::Regs.currentObject = current;
        Engine::AI::Regs.selectedObject = on;
        return Run(Prepared(text), instance);
    }
    void Completes(const std::string& text, vur::ziz::GameObject* on,
                   vur::ziz::GameObject* current = nullptr) {
        ASSERT_EQ(Call(text, on, current), Engine::AI::Status::Completed) << text;
    }

    // Pushes the vectors (through locals 0, 16, 32, ...) in order.
    static std::string Vectors(std::initializer_list<Engine::Math::Vec3> vectors) {
        std::string text;
        std::uint32_t offset = 0;
        for (const Engine::Math::Vec3& v : vectors) {
            std::memcpy(Engine::AI::LocalsArena + offset, &v, sizeof v);
            text += "local vec3 " + std::to_string(offset) + "\n ";
            offset += 16;
        }
        return text;
    }
    static std::string Int(std::int64_t v) {
        return "int " + std::to_string(static_cast<std::int32_t>(v)) + "\n ";
    }
    static std::string Float(float v) { return "float " + std::to_string(v) + "\n "; }
    static std::string Token(const vur::ziz::GameObject* o) {
        return Int(Engine::World::Objects::TokenOf(o));
    }
    static Engine::Math::Vec3 VecAt(int i) {
        Engine::Math::Vec3 v;
        std::memcpy(&v, Engine::AI::Stack.area + 32 * i, sizeof v);
        return v;
    }

    std::optional<HandlerTablesGuard> tables;
};

} // namespace Karnwick::Testing
