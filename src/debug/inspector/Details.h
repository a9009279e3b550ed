// The selected object's details in the diagnostics window: its name, type and position, its AI model,
// trigger rule, light and effects, and its component and runtime flags by name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Debug {

struct FlagName {
    std::uint32_t bit;
    const char* name;
};

// The components of the flag word and the runtime flags, by name.
inline constexpr FlagName ComponentFlagNames[] = {
    {0x2, "Animation"},
    {0x4, "Dynamics"},
    {0x20, "AI"},
    {0x100, "Collision"},
    {0x200, "Collision data A"},
    {0x400, "Collision data B"},
    {0x4000, "Visual"},
    {0x80000, "Extended bounds"},
    {0x400000, "Paired object"},
};
inline constexpr FlagName RuntimeFlagNames[] = {
    {0x1, "Listed"},
    {0x2, "Render-listed"},
    {0x20, "Spatial overlaps"},
    {0x40, "Has pair children"},
    {0x80, "Collision ready"},
    {0x40000, "World active"},
    {0x400000, "Suspended"},
    {0x2000000, "Preserve bounds"},
};

// The names of the set bits in table order joined by ", ", then "0x%08X" of the bits the table does not
// name when there are any (after ", " when names precede it); "None" for 0.
std::string FlagNames(std::uint32_t value, std::span<const FlagName> table);

// "%s:" with the label, then on the same line the text, wrapped 34 font sizes to the right of the cursor.
void DrawLabeledText(const char* label, const char* text);

// "Sector volume" (AI model 0x080003F0), "Preserved volume" (second flag word 0x2000000), "Collision
// resource" (a collision resource entry) or "Unknown".
const char* TriggerRuleName(const vur::ziz::GameObject& object);
// "Omni" (type 0), "Attenuated directional" (type 0 with light flag 0x2000), "Directional" (1), "Spot" (2)
// or "Unknown".
const char* LightTypeName(std::uint32_t lightFlags);
// The sum of the live particle counts of the emitters of the object's particle runtime; 0 without one.
std::uint32_t LiveParticles(const vur::ziz::GameObject& object);

} // namespace Engine::Debug
