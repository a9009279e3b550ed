#include "ai/natives/FlowNatives.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/LoadedResources.h"
#include "ai/instances/Instance.h"
#include "ai/machine/Fatal.h"
#include "ai/machine/Interpreter.h"
#include "ai/natives/Adapter.h"
#include "ai/natives/Rows.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "profiles/SaveSlots.h"
#include "resources/GameResourceLoader.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::AI::Natives {
namespace {

constexpr std::uint32_t NoFunctionKey = 0xFFFFFFFFu;

bool ValidTrack(std::int32_t track) {
    return track >= 0 && track < TrackCount;
}

Node* FirstNodeOf(CodeBlock* code) {
    return code && !code->nodes.empty() ? code->nodes.data() : nullptr;
}

// The loaded code of a function key (none for 0); fatal for a key that names none. RunFunction also
// takes 0xFFFFFFFF for none.
CodeBlock* ResolveFunction(std::uint32_t key, bool forRun) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (key == 0 || (forRun && key == NoFunctionKey))
        return nullptr;
    CodeBlock* code = loader && key != NoFunctionKey ? LoadedCodeBlock(*loader, key) : nullptr;
    if (!code) {
        Log::ErrorFormattedU32(forRun ? "FATAL ai VM: builtin 6020 cannot resolve OFC token 0x%08X"
                                      : "FATAL ai VM: track function ref 0x%08X has no loaded OFC",
                               key);
        EndAfterFatalLine("unresolved function key");
    }
    return code;
}

// Gives a track a function and restarts it at the first node; nothing when it already runs it. In the
// later games a change of track 2 raises event 11 at the instance's next step.
void SetTrack(Instance& instance, std::int32_t track, CodeBlock* code) {
    const auto i = static_cast<std::size_t>(track);
    if (instance.tracks[i] == code)
        return;
    if (track == 2 && Core::CurrentGame() != 0)
        instance.pendingEvent11 = 1;
    instance.tracks[i] = code;
    instance.resume[i] = FirstNodeOf(code);
}

std::int32_t IsTrackFunction(std::int32_t track, Key function, Selected selected) {
    if (!selected.instance || !ValidTrack(track))
        return 0;
    return KeyOfTrackFunction(selected.instance->tracks[static_cast<std::size_t>(track)]) == function.value;
}

void SetTrackFunction(std::int32_t track, Key function, Selected selected) {
    CodeBlock* code = ResolveFunction(function.value, false);
    if (selected.instance && ValidTrack(track))
        SetTrack(*selected.instance, track, code);
}

void ClearTrack(std::int32_t track, Selected selected) {
    if (selected.instance && ValidTrack(track))
        SetTrack(*selected.instance, track, nullptr);
}

// The running nodes go on: a run that yields resumes in the function it was running, and the track starts
// in the new one once a run of it ends other than by yielding (the track run finds the running block).
void SetCurrentTrackFunction(Key function) {
    CodeBlock* code = ResolveFunction(function.value, false);
    if (Regs.worldA && ValidTrack(Regs.track))
        SetTrack(*Regs.worldA, Regs.track, code);
}

void ClearCurrentTrack() {
    if (Regs.worldA && ValidTrack(Regs.track))
        SetTrack(*Regs.worldA, Regs.track, nullptr);
}

Key GetTrackFunction(std::int32_t track) {
    if (!Regs.worldA || !ValidTrack(track))
        return {};
    return {KeyOfTrackFunction(Regs.worldA->tracks[static_cast<std::size_t>(track)])};
}

Key GetCurrentTrackFunction() {
    return GetTrackFunction(Regs.track);
}

std::int32_t GetCurrentTrack() {
    return Regs.track;
}

void SetReferenceObject(std::int32_t slot, Selected selected) {
    if (slot == 0 || slot == 1)
        Designated.slot[slot] = World::Objects::TokenOf(selected.object);
}

ObjectRef GetReferenceObject(std::int32_t slot) {
    return {slot == 0 || slot == 1 ? Designated.slot[slot] : 0u};
}

void ClearReferenceObject(std::int32_t slot) {
    if (slot == 0 || slot == 1)
        Designated.slot[slot] = 0;
}

// Result 0 is the last save request's, 3 the last load request's; 1 and 2 stay 0.
std::int32_t GetSaveResult(std::int32_t index) {
    if (index == 0)
        return Saves::SlotResults.save;
    if (index == 3)
        return Saves::SlotResults.load;
    return 0;
}

float GetGameTime() {
    return static_cast<float>(Core::Clock::GameSeconds());
}

void ClearSelection() {}

constexpr NativeRow FlowTable[] = {
    Row<IsTrackFunction, Selection::Reset>(6019),
    HandRow(6020, RunFunction),
    Row<SetTrackFunction, Selection::Reset>(6021),
    Row<ClearTrack, Selection::Reset>(6022),
    Row<SetCurrentTrackFunction>(6023),
    Row<ClearCurrentTrack>(6024),
    HandRow(6025, SwitchCurrentTrackFunction),
    Row<GetTrackFunction>(6026),
    Row<GetCurrentTrackFunction>(6027),
    Row<GetCurrentTrack>(6035),
    Row<SetReferenceObject, Selection::Reset>(6031),
    Row<GetReferenceObject>(6032),
    Row<ClearReferenceObject>(6036),
    Row<GetSaveResult>(6509),
    Row<GetGameTime>(7101),
    Row<ClearSelection, Selection::Reset>(4105),
};

} // namespace

std::uint32_t KeyOfTrackFunction(const CodeBlock* code) {
    if (!code)
        return 0;
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    const std::optional<std::uint32_t> key = loader ? loader->KeyOfObject(code) : std::nullopt;
    if (!key) {
        Log::ErrorFormatted("FATAL ai VM: loaded track function %p has no LOA key",
                            static_cast<const void*>(code));
        EndAfterFatalLine("track function without a key");
    }
    return *key;
}

// Runs the function in a fresh run above the caller's values, then puts the caller's registers back; the
// statuses that end a track (1, 3, 4, 5) are passed on, and so is a Halt: the function killed or unloaded
// the running object, whose track (this caller) must not go on. Inside a function call any of them ends
// the script with the machine's error.
Node* RunFunction(Node* node) {
    CodeBlock* code = ResolveFunction(static_cast<std::uint32_t>(TakeInt()), true);
    if (!code || code->nodes.empty())
        return node + 1;
    const Registers kept = Regs;
    Node* resume = code->nodes.data();
    const int status = RunNodes(code, &resume, Regs.localsBase, Regs.arenaTop, false);
    Instance* const selectedInstance = Regs.worldB;
    vur::ziz::GameObject* const selectedObject = Regs.selectedObject;
    Regs = kept;
    Regs.worldB = selectedInstance;
    Regs.selectedObject = selectedObject;
    if (status == Status::EndStep || status == Status::Abort || status == Status::EndTrack ||
        status == Status::RerunTrack || status == Status::Halt)
        return StatusResult(status);
    return node + 1;
}

// Key 0 clears the running track and goes on; another function becomes the running one and the track
// runs again at once from its first node.
Node* SwitchCurrentTrackFunction(Node* node) {
    const auto key = static_cast<std::uint32_t>(TakeInt());
    if (key == 0) {
        ClearCurrentTrack();
        return node + 1;
    }
    CodeBlock* code = ResolveFunction(key, false);
    if (code == Regs.codeBlock)
        return node + 1;
    Regs.codeBlock = code;
    if (Regs.worldA && ValidTrack(Regs.track))
        SetTrack(*Regs.worldA, Regs.track, code);
    return StatusResult(Status::RerunTrack);
}

NativeRows FlowRows() {
    return FlowTable;
}

} // namespace Engine::AI::Natives
