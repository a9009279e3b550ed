// The scene build's calls into passes that are built beside it: the modifier payload passes, the
// lightmap pass, the render-manager node phases, the node placements and the shadow parts. Each call
// goes through one function here, so the build and those passes meet in one place.
#pragma once

#include "render/SceneFrame.h"
#include "render/scene/FrameScratch.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct RenderManagerNode;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Render::SceneBuildJoins {

// The object's trails, halos (with their occlusion test) and model instances, in plain mode; each model
// instance is handed to the callback with its transform and identity.
using ModelInstanceDraw = std::function<void(vur::ziz::GameObject&, const World::TransformValue&,
                                             const World::ModelInstances::Identity&)>;
void SubmitObjectModifiers(vur::ziz::GameObject& object, SceneFrame& frame, const ModelInstanceDraw& draw);
// The payloads an object's modifiers draw beside it (effect shapes into attachments, part trails into
// closing), and those of its child objects.
void DrawObjectPayloads(vur::ziz::GameObject& object, const World::TransformValue& transform, SceneFrame& frame,
                        std::vector<DrawItem>& attachments, std::vector<DrawItem>& closing);
void DrawChildPayloads(vur::ziz::GameObject& object, bool alternate, SceneFrame& frame,
                       std::vector<DrawItem>& attachments, std::vector<DrawItem>& closing);
// The lightmap pass over the queued objects with the options the last submission left.
void SubmitLightmapPasses(std::vector<LightmapQueueEntry>& queue, const LightmapDrawOptions& options,
                          const FogRecord& fog, SceneFrame& frame);
// A render-manager node list; each node that shows an object is handed to the callback.
using NodeDraw = std::function<void(vur::ziz::RenderManagerNode&)>;
void SubmitRenderManagerNodes(std::vector<std::shared_ptr<vur::ziz::RenderManagerNode>>& nodes, SceneFrame& frame,
                              const NodeDraw& draw);
// A screen-space node: true when it drew itself.
bool SubmitScreenNode(vur::ziz::RenderManagerNode& node, SceneFrame& frame);
// Places the object a node shows and hands it to the callback.
void PlaceAttachedObject(vur::ziz::RenderManagerNode& node, const std::function<void(vur::ziz::GameObject*)>& draw);
// The shadow parts: the third game's shadow maps
// and the first game's projected shadows.
void BuildShadowMaps(SceneFrame& frame, const float (&eye)[3]);
void BuildProjectedShadows(SceneFrame& frame);

} // namespace Engine::Render::SceneBuildJoins
