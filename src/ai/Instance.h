// The AI instance record: the running state of one AI resource's script (a world's or a game object's),
// made by model loading and owned by the game resource loader's instance list.
#pragma once

#include "ai/Node.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}
namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI {

struct CodeBlock;
struct Model;
struct VariableSet;

inline constexpr int TrackCount = 5;

// An object that registered for one of the instance's events.
struct Listener {
    std::uint32_t handlerKey = 0;
    std::uint32_t eventIndex = 0;
    vur::ziz::GameObject* object = nullptr;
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
};

// A zeroed instance.
std::unique_ptr<Instance> NewInstance();

// For an instance in the loader's list that has a model: lowers the model's use count (releasing the model
// when it was 1), drops the instance from the loader's cache, releases its own variables and deletes it.
// Anything else is left alone.
void ReleaseInstance(Resource::GameResourceLoader& loader, Instance* instance);

} // namespace Engine::AI
