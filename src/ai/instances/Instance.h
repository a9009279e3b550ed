// The AI instance record: the running state of one AI resource's script (a world's or a game object's),
// made by model loading and owned by the game resource loader's instance list; its set-up, resets,
// release and its restore from a rewind snapshot.
#pragma once

#include "ai/machine/Node.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}
namespace Engine::World::PersistentState {
struct Record;
}
namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI {

struct CodeBlock;
struct Model;
struct VariableSet;

inline constexpr int TrackCount = 5;

// An object that registered for one of the instance's events. A handler key of 0 marks a free entry.
// The object's token is kept beside its pointer: an entry is followed only while the registry still
// holds that object under that token (tokens are never reused), so an entry never reaches a freed object.
struct Listener {
    std::uint32_t handlerKey = 0;
    std::uint32_t eventIndex = 0;
    vur::ziz::GameObject* object = nullptr;
    std::uint32_t objectToken = 0;

    // An entry for a registered object (its token taken from the registry).
    static Listener For(vur::ziz::GameObject* object, std::uint32_t handlerKey, std::uint32_t eventIndex);
};

// The record an instance may be linked with: two points, each with its set flag, and an active byte.
// The instance holds it weakly; natives use it only while it exists and is active.
struct LinkedRecord {
    float pointA[3] = {0, 0, 0};
    std::uint8_t pointASet = 0;
    float pointB[3] = {0, 0, 0};
    std::uint8_t pointBSet = 0;
    std::uint8_t active = 0;
    float extra = 0.0f; // the first game's seventh value
};

struct Instance {
    Resource::GameResourceLoader* loader = nullptr;
    Model* model = nullptr;
    VariableSet* ownVariables = nullptr; // until merged into the defaults
    std::weak_ptr<vur::ziz::GameObject> object;
    std::array<CodeBlock*, TrackCount> tracks{};
    std::array<Node*, TrackCount> resume{};
    std::array<float, TrackCount> timers{};
    std::uint8_t pendingEvent11 = 0;
    // Set while storedDefaults holds the packed form (u32 packed length, then an LZO1X-1 stream).
    std::uint8_t defaultsPacked = 0;
    std::vector<Listener> listeners;
    std::vector<std::uint8_t> storedDefaults;
    std::vector<std::uint8_t> liveVariables;
    std::weak_ptr<LinkedRecord> linked;
    // The persistent-state record the scripts bound the instance to; used only while the map keeps it.
    std::weak_ptr<World::PersistentState::Record> persistent;
};

// A zeroed instance.
std::unique_ptr<Instance> NewInstance();

// Prepares the model once (its code blocks and variable set) and sets the instance's variables up.
// Nothing for null.
void PrepareInstanceModel(Instance* instance);

// Loads a world's AI resource through the request queue and makes its instance ready to run: the model
// prepared, the variables set up and copied from the defaults, the tracks at their first nodes. Null when
// the resource yields no instance.
Instance* LoadWorldInstance(Resource::GameResourceLoader& loader, std::uint32_t key);

// Drops the weak object reference and copies variables from the stored defaults into the live buffer.
// Unless the instance is the given world instance, the tracks also go back to the variable set's blocks
// at their first nodes with their timers, the pending event 11 and the listeners cleared. Every
// variable is copied when `all` is set or the instance is not the world instance; otherwise (a partial
// reset of the world instance) only those flagged 0x20. Nothing for null or without a model.
void ResetInstanceVariables(Instance* instance, bool all, const Instance* worldInstance);

// For an instance in the loader's list that has a model: lowers the model's use count (releasing the model
// when it was 1), drops the instance from the loader's cache, releases its own variables and deletes it.
// Anything else is left alone.
void ReleaseInstance(Resource::GameResourceLoader& loader, Instance* instance);

// Resets an object's AI (when it has AI, its AI is enabled and it has an instance) and its animation
// channel states.
void ResetObjectAIAndAnimation(vur::ziz::GameObject* object);

// What the rewind recorder keeps of an instance: where its tracks resume, their code blocks, and the
// bytes of its variable set's rewind ranges, back to back in range order.
struct InstanceSnapshot {
    std::array<Node*, TrackCount> resume{};
    std::array<CodeBlock*, TrackCount> tracks{};
    std::span<const std::uint8_t> saved;
};

// Puts the snapshot back (the timers are not restored). Throws std::runtime_error "AI rewind range exceeds
// instance variables" or "AI rewind snapshot does not match variable ranges", leaving the instance as it
// was. Nothing for null or without a model.
void RestoreInstanceSnapshot(Instance* instance, const InstanceSnapshot& snapshot);

} // namespace Engine::AI
