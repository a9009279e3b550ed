#include "render/scene/SceneBuildJoins.h"

#include "render/scene/LightmapPass.h"

// Stand-ins: the passes these calls reach are not part of the scene build. Each does nothing (a node
// list draws nothing, no screen node draws itself) until its pass is joined here.
namespace Engine::Render::SceneBuildJoins {

void SubmitObjectModifiers(vur::ziz::GameObject&, SceneFrame&, const ModelInstanceDraw&) {}

void DrawObjectPayloads(vur::ziz::GameObject&, const World::TransformValue&, SceneFrame&, std::vector<DrawItem>&,
                        std::vector<DrawItem>&) {}

void DrawChildPayloads(vur::ziz::GameObject&, bool, SceneFrame&, std::vector<DrawItem>&, std::vector<DrawItem>&) {}

void SubmitLightmapPasses(std::vector<LightmapQueueEntry>& queue, const LightmapDrawOptions& options,
                          const FogRecord& fog, SceneFrame& frame) {
    FogRecord fogBlock = fog;
    Render::SubmitLightmapPasses(queue, options, fogBlock, frame);
}

void SubmitRenderManagerNodes(std::vector<std::shared_ptr<vur::ziz::RenderManagerNode>>&, SceneFrame&,
                              const NodeDraw&) {}

bool SubmitScreenNode(vur::ziz::RenderManagerNode&, SceneFrame&) {
    return false;
}

void PlaceAttachedObject(vur::ziz::RenderManagerNode&, const std::function<void(vur::ziz::GameObject*)>&) {}

void BuildShadowMaps(SceneFrame&, const float (&)[3]) {}

void BuildProjectedShadows(SceneFrame&) {}

} // namespace Engine::Render::SceneBuildJoins
