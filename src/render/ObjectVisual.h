// An object's visual record: the graphic tree it shows (its first graphic object, whose type says what
// it is) and its material tree, with the state that the renderers and the world keep beside them. Made
// zero-filled by the world code for objects with a visual set (flag 0x4000) and freed with
// Engine::World::DeleteObjectVisual.
#pragma once

#include "render/ReferenceLinks.h"
#include "render/SecondaryVertexData.h"
#include "resources/GraphicObjects.h"
#include "resources/Handles.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Particles {
struct Runtime;
}

namespace Engine::Render {

struct ReferenceRecord;

// The visual flags of a visual the world makes itself, per game.
inline constexpr std::uint32_t NewVisualFlagsFirstGame = 0x0D2255FF;
inline constexpr std::uint32_t NewVisualFlagsLaterGames = 0x0D2251FF;

// The parameter block that goes with the two render-data pointers.
struct RenderDataParameters {
    std::uint8_t mode = 0;
    std::uint64_t stamp = 0;
    std::uint32_t value = 0;
    std::uint16_t shortValue = 0;
    std::uint8_t flag = 0;
    std::uint32_t values[6] = {};
    std::uint8_t bytes[4] = {};
};

// Parameters copied with a variant's visual: the same block plus the texture key.
struct VisualParameters : RenderDataParameters {
    std::uint32_t textureKey = 0;
};

struct ObjectVisual {
    Resource::GraphicObject* graphicTree = nullptr; // the visual's type record
    std::uint32_t graphicValue = 0;
    Resource::GraphicObject* materialTree = nullptr;
    std::uint32_t visualFlags = 0;
    // One value per mesh vertex, or empty.
    std::vector<std::uint32_t> instances;
    std::vector<std::uint64_t> entries;
    VisualParameters parameters;
    void* renderData[2] = {};
    RenderDataParameters renderParameters;
    std::shared_ptr<void> sharedRenderData;
    std::shared_ptr<FX::Particles::Runtime> emitterSet; // the particle runtime of a type-11 visual
    std::uint8_t treesOwned = 0;                        // the visual holds one use of each tree
    std::uint8_t treesReset = 0;     // set when the refresh after loading reset the trees' run-time state
    std::uint8_t graphicPrivate = 0; // the graphic tree is the object's private copy
    std::vector<std::uint8_t> scratch;
    // The two reference objects: as loaded, the lights that shine on the visual (a kind-5 light first, a
    // kind-3 light second); scripts may set others.
    ReferenceLinks links;
    // The fog volume object whose fog the visual is drawn in; null: the fog around the camera.
    vur::ziz::GameObject* fogObject = nullptr;
    std::uint8_t blendMode = 0;
    std::int8_t sortByte = 0;
    std::uint8_t enabled = 0;
    std::uint8_t shown = 0;
    std::vector<std::shared_ptr<void>> references;
    // As loaded with the object: its index table (the count, then the values; empty when none), its
    // texture lists (six words per entry), its draw modes, its wire bit and order byte, its layer offset
    // and its secondary vertex data.
    std::vector<std::uint32_t> indexTable;
    std::vector<std::vector<std::uint32_t>> textureLists;
    std::int32_t modeA = 0;
    std::int32_t modeB = 0;
    std::uint8_t wire = 0;
    std::uint8_t order = 0;
    std::int8_t layerOffset = 0;
    std::shared_ptr<SecondaryVertexData> secondaryData;
    // The resources the visual names for its scripts (render/ReferenceRecord.h); made and kept by the
    // visual loader, null until then.
    ReferenceRecord* referenceRecord = nullptr;
    // The world the visual is drawn in (Render::BindWorldHandle); none when no slot was free.
    Resource::References::HandlePtr worldHandle;
};

} // namespace Engine::Render
