/*
 * Runs script natives through the real interpreter for tests. Call turns its arguments into
 * assembler lines and adds the one that invokes the native; Run assembles and prepares the text,
 * executes it, then gathers status, pushed values, fatal message and log into a NativeCall.
 * Registers, stack and locals arena are global to the machine, so the harness sets them up when
 * constructed and resets its traces when destroyed.
 */
#include "support/NativeHarness.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/PrepareCode.h"
#include "ai/machine/Fatal.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/Interpreter.h"
#include "ai/machine/PointerTokens.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/BitNatives.h"
#include "ai/natives/Registration.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "support/ScriptAssembler.h"

#include <cstring>
#include <stdexcept>

namespace Karnwick::Testing {
namespace {

namespace AI = Engine::AI;

// Thrown by the fatal hook to unwind out of the interpreter; Run catches it and keeps the message.
struct HarnessFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Call places vectors and texts in the locals arena from this offset upwards, so locals a test
// fills itself should stay below it.
constexpr std::uint32_t FirstHarnessLocal = 256;

std::string FloatText(float value) {
    char buffer[64];
    // Nine significant digits are enough to read back the same 32-bit float: 0.1f becomes
    // 0.100000001.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
}

} // namespace

NativeArg Line(std::string assemblerLine) {
    NativeArg arg;
    arg.line = std::move(assemblerLine);
    return arg;
}
NativeArg Int(std::int32_t value) {
    return Line("int " + std::to_string(value));
}
NativeArg Float(float value) {
    return Line("float " + FloatText(value));
}
NativeArg Track(std::uint32_t key) {
    return Line("track " + std::to_string(key));
}
NativeArg Object(std::uint32_t token) {
    return Line("object " + std::to_string(token));
}
NativeArg Vector(float x, float y, float z) {
    NativeArg arg;
    arg.kind = NativeArg::Kind::Vector;
    arg.vector = {x, y, z};
    return arg;
}
NativeArg String(std::string text) {
    NativeArg arg;
    arg.kind = NativeArg::Kind::Text;
    arg.text = std::move(text);
    return arg;
}
NativeArg LocalRef(std::string type, std::uint32_t offset) {
    NativeArg arg;
    arg.kind = NativeArg::Kind::Local;
    arg.localType = std::move(type);
    arg.offset = offset;
    return arg;
}

// The accessors reinterpret the leading bytes without looking at type, so the caller has to pick
// the one that fits.
std::int32_t NativeValue::Int() const {
    std::int32_t v;
    std::memcpy(&v, bytes.data(), 4);
    return v;
}
std::uint32_t NativeValue::Bits() const {
    return static_cast<std::uint32_t>(Int());
}
float NativeValue::Float() const {
    float v;
    std::memcpy(&v, bytes.data(), 4);
    return v;
}
Engine::Math::Vec3 NativeValue::Vector() const {
    Engine::Math::Vec3 v;
    std::memcpy(&v, bytes.data(), 12);
    return v;
}
// A string value holds a 32-bit token, which is turned back into a pointer here; null reads as
// empty text.
std::string NativeValue::Text() const {
    const char* text = static_cast<const char*>(AI::PointerFromToken(Bits()));
    return text ? text : "";
}

NativeHarness::NativeHarness() : savedGame_(Engine::Core::App().gameIndex) {
    AI::InitIdTables();
    AI::SetUpMachine();
    tables_.emplace();
    // Read after the machine's set-up, so these are the values that set-up left.
    savedReferences_ = {AI::Designated.slot[0], AI::Designated.slot[1]};
    AI::SetFatalExitForTesting([](const char* message) { throw HarnessFatal(message); });
}

NativeHarness::~NativeHarness() {
    AI::SetFatalExitForTesting(nullptr);
    Engine::Log::Close();
    tables_.reset();
    AI::ClearCurrentObjectRegisters();
    std::memset(AI::LocalsArena, 0, sizeof(AI::LocalsArena));
    AI::Designated.slot[0] = savedReferences_[0];
    AI::Designated.slot[1] = savedReferences_[1];
    AI::Natives::ClearSelectedBitArray();
    // Runs while the strings still exist, as members are destroyed after this body. The extra byte
    // covers the terminator: a text of five characters spans six.
    for (const auto& text : texts_)
        AI::ForgetTokensInRange(text->data(), text->size() + 1);
    Engine::Core::App().gameIndex = savedGame_;
}

std::uint8_t* NativeHarness::Local(std::uint32_t offset) {
    return AI::LocalsArena + offset;
}

AI::Instance* NativeHarness::SelectedInstance() {
    return AI::Regs.worldB;
}
vur::ziz::GameObject* NativeHarness::SelectedObject() {
    return AI::Regs.selectedObject;
}

std::string NativeHarness::Push(const NativeArg& arg, std::uint32_t& nextLocal) {
    switch (arg.kind) {
    case NativeArg::Kind::Line:
        return arg.line;
    case NativeArg::Kind::Vector: {
        // A vector fills 12 bytes of a 16-byte slot, so two of them land at 256 and 272.
        std::memcpy(Local(nextLocal), &arg.vector, 12);
        const std::uint32_t at = nextLocal;
        nextLocal += 16;
        return "local vec3 " + std::to_string(at);
    }
    case NativeArg::Kind::Text: {
        // Held by pointer so that the characters stay put when texts_ grows; a short string stored
        // inside the vector would move and leave its token stale.
        texts_.push_back(std::make_unique<std::string>(arg.text));
        const std::uint32_t token = AI::TokenFromPointer(texts_.back()->c_str());
        std::memcpy(Local(nextLocal), &token, 4);
        const std::uint32_t at = nextLocal;
        nextLocal += 16;
        return "local string " + std::to_string(at);
    }
    case NativeArg::Kind::Local:
        return "local " + arg.localType + " " + std::to_string(arg.offset);
    }
    return "";
}

NativeCall NativeHarness::Call(int game, std::uint16_t id, std::initializer_list<NativeArg> args,
                               const NativeContext& context) {
    std::string text;
    std::uint32_t nextLocal = FirstHarnessLocal;
    for (const NativeArg& arg : args)
        text += Push(arg, nextLocal) + "\n";
    // Both bounds belong to table 4: 511 becomes "lib 511", while 512 and 564 use "aux".
    const int table = id >= 512 && id <= 564 ? 4 : 3;
    text += (table == 4 ? "aux " : "lib ") + std::to_string(id) + "\n";
    return Run(game, text, context);
}

NativeCall NativeHarness::Run(int game, const std::string& text, const NativeContext& context) {
    // The tables as the machine's set-up left them, then the game's registration.
    tables_.reset();
    tables_.emplace();
    Engine::Core::App().gameIndex = game;
    AI::Natives::RegisterAll();

    // Blocks stay in blocks_ after the run, so node pointers into them remain valid.
    blocks_.push_back(Script::Block(text));
    AI::CodeBlock& block = *blocks_.back();
    AI::PrepareCode(block);

    Engine::Log::Close();
    Engine::Log::Open();
    NativeCall call;
    AI::Node* resume = block.nodes.empty() ? nullptr : block.nodes.data();
    AI::Regs.worldA = context.instance;
    AI::Regs.currentObject = context.current;
    // Without an explicit selection, the selected instance and object fall back to the context's
    // own.
    AI::Regs.worldB = context.selectedInstance ? context.selectedInstance : context.instance;
    AI::Regs.selectedObject = context.selected ? context.selected : context.current;
    AI::Regs.track = context.track;
    // Starting from zero keeps values of an earlier run out of this call's pushes.
    AI::Regs.valueCount = 0;
    try {
        call.status = AI::RunNodes(&block, &resume, 0, 0, false);
    } catch (const HarnessFatal& fatal) {
        // The status keeps its default after a fatal stop, and values pushed before it are still
        // collected below.
        call.fatal = fatal.what();
    }
    for (std::int32_t i = 0; i < AI::Regs.valueCount; ++i) {
        NativeValue value;
        value.type = AI::Stack.items[i].type;
        // Values lie 32 bytes apart, with their types in a parallel array: the third value starts
        // at byte 64.
        std::memcpy(value.bytes.data(), AI::Stack.area + 32 * i, 32);
        call.pushes.push_back(value);
    }
    Engine::Log::Close();
    call.log = ReadLog(folder_.Path());
    return call;
}

} // namespace Karnwick::Testing
