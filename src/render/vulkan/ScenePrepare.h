// The host side of a scene frame's preparation: the checks that decide whether the frame can be drawn
// and the records the scene shaders read (one DrawData per batch, in list order, and the light sets,
// set 0 being the empty one). The records are kept for the whole run and refilled every frame.
#pragma once

#include "render/SceneFrame.h"
#include "render/vulkan/SceneRecords.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::Vulkan::Scene {

inline constexpr std::uint32_t PerPixelTechnique = 8;
inline constexpr std::uint32_t PerPixelSpecularTechnique = 9;

inline bool IsPerPixelTechnique(std::uint32_t technique) {
    return technique == PerPixelTechnique || technique == PerPixelSpecularTechnique;
}

struct PreparedRecords {
    std::vector<DrawData> drawData;
    std::vector<LightSet> lightSets;
    // Per batch in DrawData order: the position of its per-pixel DrawData, or -1.
    std::vector<std::int32_t> perPixelDrawIndex;
    bool perPixelItems = false; // some material record uses a per-pixel technique
};

// A forward index range: quads (six indices each, ranges in whole quads), the frame's triangles or a
// cached geometry's (whole triangles). A count of 0 is valid wherever the first index is.
bool IndexRangeValid(const SceneFrame& frame, std::int32_t geometry, std::uint32_t first, std::uint32_t count);

// The DrawData of a batch's forward or per-pixel draw. previous, when given, is the DrawData appended
// just before: its normal matrix is reused when its objectToWorld is equal.
void BuildDrawData(const DrawItem& batch, bool perPixel, const DrawData* previous, DrawData& out);

// The empty light set, then one set per light set record of the frame.
void BuildLightSets(const SceneFrame& frame, std::vector<LightSet>& out);

// Checks the frame against itself and against the device's storage-buffer range and fills the records.
// Null when the frame can be drawn; otherwise the description of the first fault found, and the
// records are not to be used.
const char* BuildSceneRecords(const SceneFrame& frame, std::uint64_t maxStorageBufferRange,
                              PreparedRecords& records);

} // namespace Engine::Render::Vulkan::Scene
