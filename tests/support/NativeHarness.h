// Calls one native through the real dispatch: the harness assembles "push the arguments, call the id"
// (support/ScriptAssembler.h), registers the natives of the game asked for (the handler tables go back
// afterwards), runs the code and returns what the native left: its pushes, the run's status, the lines it
// logged and the fatal machine error it ended with. The machine's registers, the locals arena, the
// reference objects, the game index, the fatal exit and the log are put back when the harness ends.
//
//   NativeHarness natives;
//   NativeCall c = natives.Call(1, 10522, {Int(0xF0), Int(4), Int(4)});
//   EXPECT_EQ(c.pushes.at(0).Int(), 15);
#pragma once

#include "ai/machine/HandlerTables.h"
#include "ai/machine/Registers.h"
#include "core/math/Vector.h"
#include "support/ScriptMachineState.h"
#include "support/TempFolder.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine::AI {
struct CodeBlock;
struct Instance;
} // namespace Engine::AI
namespace vur::ziz {
struct GameObject;
}

namespace Karnwick::Testing {

// One argument: a constant, or a value placed in a local (vectors, texts, variables).
struct NativeArg {
    enum class Kind { Line, Vector, Text, Local } kind = Kind::Line;
    std::string line; // Line: the assembler line that pushes it
    Engine::Math::Vec3 vector;
    std::string text;
    std::string localType; // Local: the type name and the arena offset
    std::uint32_t offset = 0;
};
NativeArg Int(std::int32_t value);
NativeArg Float(float value);
NativeArg Track(std::uint32_t key);
NativeArg Object(std::uint32_t token);
NativeArg Vector(float x, float y, float z);
NativeArg String(std::string text);
// A reference to a local of the locals arena at a byte offset (the test fills it through Local()).
NativeArg LocalRef(std::string type, std::uint32_t offset);
NativeArg Line(std::string assemblerLine);

struct NativeValue {
    std::uint16_t type = 0;
    std::array<std::uint8_t, 32> bytes{};
    std::int32_t Int() const;
    std::uint32_t Bits() const;
    float Float() const;
    Engine::Math::Vec3 Vector() const;
    // A string item's text ("" for a token that names none).
    std::string Text() const;
};

struct NativeCall {
    int status = 0;                  // the run's status (7 when it reached the end)
    std::vector<NativeValue> pushes; // what the stack holds after the call, first pushed first
    std::string log;                 // the lines the call logged
    std::string fatal;               // the fatal machine error's message, "" when none
};

// Who the call runs for: the running instance and object, and the selection standing before it.
struct NativeContext {
    Engine::AI::Instance* instance = nullptr;
    vur::ziz::GameObject* current = nullptr;
    Engine::AI::Instance* selectedInstance = nullptr;
    vur::ziz::GameObject* selected = nullptr;
    std::int32_t track = 0;
};

class NativeHarness {
public:
    NativeHarness();
    ~NativeHarness();
    NativeHarness(const NativeHarness&) = delete;
    NativeHarness& operator=(const NativeHarness&) = delete;

    NativeCall Call(int game, std::uint16_t id, std::initializer_list<NativeArg> args,
                    const NativeContext& context = {});
    // Runs assembler text (args and calls of its own) the same way.
    NativeCall Run(int game, const std::string& text, const NativeContext& context = {});

    // The locals arena at a byte offset (offsets from 256 up are the harness's own).
    std::uint8_t* Local(std::uint32_t offset);
    // The selection registers as the call left them.
    static Engine::AI::Instance* SelectedInstance();
    static vur::ziz::GameObject* SelectedObject();

private:
    std::string Push(const NativeArg& arg, std::uint32_t& nextLocal);

    TempFolder folder_;
    std::optional<HandlerTablesGuard> tables_;
    std::vector<std::unique_ptr<Engine::AI::CodeBlock>> blocks_;
    std::vector<std::unique_ptr<std::string>> texts_;
    int savedGame_ = 0;
    std::array<std::uint32_t, 2> savedReferences_{};
};

} // namespace Karnwick::Testing
