// Particle systems as the world code sees them: the definition (graphic object of type 11) that an
// object's visual shows, and the runtime (fx/particles/Runtime.h) that runs it.
#pragma once

#include "core/math/Transform.h"
#include "fx/particles/Records.h"
#include "fx/particles/Runtime.h"
#include "resources/GraphicObjects.h"
#include "resources/Handles.h"

#include <cstddef>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Particles {

// The eight flag bytes (stateBytes), unpacked from the primary flag word by the reader and packed back
// by PackEffectFlags.
enum class FlagByte : int {
    Emitting = 0,       // the system may emit and is stepped
    Paused = 1,         // the effects pass skips the object
    SourceAttached = 2, // emits from a source object; copied into reset-made instances' retire mark
    SourceBound = 3,    // a source handle has been bound
    FollowSource = 4,   // skinned source positions, particles stuck to triangles, no initial velocity
    OwnedSource = 5,    // an owned effect bound a source; no initial velocity
    BudgetLimited = 6,  // rate emission stops when an instance's budget is spent
    ForceFieldOn = 7,   // the first game's force fields
};

// The first game's force field: 1 spiral, 2 pull, 3 Lorenz (stepped with the particles).
struct ForceFieldBlock {
    std::uint8_t type = 0;
    float strength = 0.0f;
    float second = 0.0f;
    float rho = 0.0f; // Lorenz
    float beta = 0.0f;
    float captureRadiusSquared = 0.0f;
    float scale = 0.0f;
    Math::Vec3 target;
    // Axis rows with their per-axis scale, then the anchor.
    Math::Transform::Value frame = Math::Transform::Value::Identity();
    std::uint8_t useAxes = 0;
    std::uint8_t scaleAxes = 0;
    Resource::References::HandlePtr centre;
};

// A particle-system definition (graphic object of type 11) as its resource fills it, with the run-time
// state that emission and stepping keep in it. Parameter words whose meaning is known are also placed in
// named fields (fx/DefinitionParameters.h); the others stay by number (64 to 520 in steps of 4).
struct Definition : Resource::GraphicObject {
    static constexpr std::uint32_t FirstParameter = 64;
    static constexpr std::uint32_t LastParameter = 520;
    static constexpr std::size_t ParameterCount = (LastParameter - FirstParameter) / 4 + 1;

    // One of the six objects a system names: its key as stored and, for every reference but the
    // emitter object, a handle that binds once the object is loaded.
    struct Reference {
        std::uint32_t key = 0;
        Resource::References::HandlePtr handle;
    };

    Definition() : GraphicObject(Resource::GraphicParticles) {}
    std::uint32_t counts[2] = {};
    std::uint32_t thirdValue = 0;
    std::uint8_t flagByte = 0; // 0x80: the object joins the particle-draw list
    // What the renderers' particle passes read: whether the system is drawn at all, and its option byte
    // (bit 0: drawn through the sorted transparency list). The reader does not fill them yet.
    std::uint8_t enabled = 1;
    std::uint8_t options = 0;

    std::uint32_t capacity = 0;      // particles per instance
    std::uint32_t flagsA = 0;        // primary flags
    std::uint32_t flagsB = 0;        // extended flags (read as 0 in the first game)
    std::uint8_t stateBytes[8] = {}; // FlagByte, from bits 6, 7, 18, 22, 23, 20, 16 and 25 of flag word A
    std::uint8_t flagBytesB[2] = {}; // stop-when-spent and stop request, from bits 3 and 6 of flag word B
    std::uint8_t blendMode = 0;
    std::uint8_t shapeMode = 0;
    std::uint32_t parameters[ParameterCount] = {};
    std::uint32_t parameter264Copy = 0; // the first game's companion of parameter 264
    std::uint32_t colours[4] = {};      // the minimum colours
    std::uint32_t extensions[4] = {};   // the maximum colours (read with extended bit 21)
    std::uint8_t byteFields[5] = {};
    std::uint8_t extraByte = 0;
    std::int32_t integerValue = -1;
    std::int32_t secondInteger = 0;
    // 3 and 4: death sub-emitters A and B; 5: the phase-end sub-emitter; their counts in referenceValues.
    Reference references[6];
    vur::ziz::GameObject* templateObject = nullptr; // reference 1: the particle template object
    std::uint16_t referenceValues[3] = {};          // after references 3, 4 and 5

    // Run-time state and the fields read by name.
    std::uint32_t soundEventId = 0xFFFFFFFFu; // none
    std::uint32_t restartGeneration = 0;      // raised by scripts to restart the system
    std::uint32_t instanceLimit = 0;          // instances a reset makes room for (0 stored back as 1)
    float baseRate = 0.0f;                    // particles per second
    float effectiveRate = 0.0f;
    float minimumRateFactor = 0.0f;
    float growFactor = 0.0f;
    float pushDecay = 0.0f;       // per second, of the push acceleration
    float agitationDecay = 0.0f;  // per second, of the pushers' agitation (the phase time)
    std::uint8_t gridColumns = 0; // sprite sheet
    std::uint8_t gridRows = 0;
    std::uint8_t gridHold = 0; // ticks per frame
    ShapeRecord shape;
    LifeTiming timing;
    StepParameters motion;
    Resource::References::HandlePtr sourceHandle; // the object emitted from (owned effects)
    ForceFieldBlock forceField;

    bool Flag(FlagByte which) const { return stateBytes[static_cast<int>(which)] != 0; }
    void SetFlag(FlagByte which, bool on) { stateBytes[static_cast<int>(which)] = on ? 1 : 0; }
    bool StopWhenSpent() const { return flagBytesB[0] != 0; }
    bool StopRequest() const { return flagBytesB[1] != 0; }
    ColorRecord Colors() const;

    // The word of a parameter number (64 to 520, a multiple of 4).
    std::uint32_t& Parameter(std::uint32_t number) { return parameters[(number - FirstParameter) / 4]; }
    std::uint32_t Parameter(std::uint32_t number) const { return parameters[(number - FirstParameter) / 4]; }
};

// A shared handle of an object that a definition keeps (its source object, a sub-emitter); empty for null.
Resource::References::HandlePtr MakeSourceHandle(vur::ziz::GameObject* object);

} // namespace Engine::FX::Particles
