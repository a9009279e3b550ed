// A render-manager node as the world reads it: a script-created node that may show a game object (type
// 17), and the entry lists that text visuals keep for the node renderer. The node renderer is not built:
// nodes are kept and read, entry lists stay empty, and no node has part trails.
#pragma once

#include "fx/screen/Sequence.h"
#include "world/view/TextVisuals.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {

struct GameObject;

struct RenderManagerNode {
    static constexpr std::uint16_t ShowsObject = 17;
    static constexpr std::uint16_t Shown = 0x1;

    std::uint16_t type = 0;
    std::uint16_t id = 0;
    std::uint16_t flags = 0; // 0x1 shown; 0x80 with 0x08 hides
    float lifetime = 0.0f;   // remaining seconds
    GameObject* object = nullptr;
    // Type 26: the screen-effect sequence the node holds (kind 0: none).
    Engine::FX::ScreenEffects::Sequence sequence;

    // A type-17 node that is shown, has time left and is not hidden (0x80 with 0x08).
    bool ShowsItsObject() const {
        return type == ShowsObject && (flags & Shown) && lifetime > 0.0f && (flags & 0x88) != 0x88;
    }

    struct Range {
        std::uint32_t start = 0;
        std::uint32_t count = 0;
        bool valid = false;
    };

    // The text visual's entry list for its owner object; nothing until the node renderer keeps entries.
    static void ResetList(std::vector<std::uint64_t>& entries, Engine::World::TextVisual& visual,
                          GameObject* object);
    // The entry list for an output size; nothing until the node renderer keeps entries.
    static void RebuildEntryList(std::vector<std::uint64_t>& entries, Engine::World::TextVisual& visual,
                                 std::int32_t width, std::int32_t height);
    // The glyph range of a timed effect in its line, by the line's start and count codes.
    static Range ResolveEntryRange(const Engine::World::TextVisual& visual,
                                   const Engine::World::TextVisual::TimedEffect& effect);
    static bool ObjectHasTrails(const GameObject* object);
    static void UpdateObjectTrails(GameObject* object);
};

} // namespace vur::ziz
