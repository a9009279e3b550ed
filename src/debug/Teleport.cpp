// T: the player object jumps to the free camera's position, as if it had always stood there: its
// attachment is cut, its pose evaluated there, its motion and contacts dropped, world streaming chooses
// its start point again and the renderers draw the jump unblended.
#include "debug/FreeCamera.h"

#include "ai/machine/ValueTypes.h"
#include "animation/objects/ObjectAnimation.h"
#include "collision/contacts/Contact.h"
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "render/Interpolation.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectRegistry.h"
#include "world/streaming/StreamingZone.h"

#include <algorithm>
#include <vector>

namespace Engine::Debug {
namespace {

// The pose evaluation the teleport asks for: the main layer's root and the live cross-fade's root.
constexpr int TeleportPoseFlags = 3;

void PlaceAt(World::TransformValue& transform, const Math::Vec3& position) {
    transform.matrix.m[3][0] = position.x;
    transform.matrix.m[3][1] = position.y;
    transform.matrix.m[3][2] = position.z;
    transform.flags.hasTranslation = 1;
}

// Children keep their placement relative to the player (each child once).
void CarryChildren(vur::ziz::GameObject& player) {
    const auto carry = [&player](const std::vector<vur::ziz::GameObject*>& children,
                                 const std::vector<vur::ziz::GameObject*>* before) {
        for (vur::ziz::GameObject* child : children) {
            vur::ziz::GameObject* live = World::Objects::LivePointer(child);
            if (!live || live == &player)
                continue;
            if (before && std::find(before->begin(), before->end(), child) != before->end())
                continue;
            live->CopyTransformFrom(&player);
        }
    };
    carry(player.animation.partList.parts, nullptr);
    carry(player.childObjects, &player.animation.partList.parts);
}

} // namespace

void TeleportPlayerToCamera() {
    const FreeCameraState& camera = FreeCamera();
    World::SessionState& session = World::Session();
    if (!camera.enabled || !camera.viewWorld || camera.viewWorld != World::RenderedWorld() ||
        !session.currentWorld)
        return;
    vur::ziz::GameObject* player = World::Objects::LiveFromToken(AI::Designated.slot[0]);
    if (!player || !player->state.active)
        return;
    const Math::Vec3 position = FreeCameraPosition();

    player->UpdateAttachmentChain();
    player->Detach();
    PlaceAt(player->worldTransform, position);
    Animation::EvaluateObjectPose(player, TeleportPoseFlags);
    CarryChildren(*player);

    if (player->dynamics)
        player->dynamics->momentum = {};
    if (player->shapeSet)
        PlaceAt(player->shapeSet->previousTransform, position);
    for (vur::ziz::WorldContainer* world : World::Containers::Registered())
        Collision::RemoveObjectContacts(*world, player);

    World::Streaming::ForgetCachedZone();
    session.broadphaseRefresh = true;
    Render::Interpolation::ResetObjectHistory(*player);
}

} // namespace Engine::Debug
