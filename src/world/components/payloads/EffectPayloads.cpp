/*
 * Builds, copies and resets effect payloads. A shadow controller's slot record holds one use of a
 * texture slot and is tied to the owner's shadowModifier pointer, so its creation and destruction
 * must keep both in balance. The trail payload keeps raw section words, which are placed into the
 * part trail as typed values, while the trail's ring state is reset separately.
 */
#include "world/components/payloads/EffectPayloads.h"

#include "core/AppState.h"
#include "fx/render_effects/Dissolve.h"
#include "fx/render_effects/PaletteFade.h"
#include "resources/textures/Registry.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"

#include <bit>

namespace Engine::Render::ShadowControllers {

SlotRecord::~SlotRecord() {
    if (textureSlot != NoTextureSlot)
        Resource::Textures::LoadSlot(textureSlot); // gives one use back
    // The owner may have been given another shadow modifier meanwhile; that one must stay.
    if (owner && owner->shadowModifier == modifier)
        owner->shadowModifier = nullptr;
}

void CreateController(vur::ziz::GameObject* owner, World::Components::Modifier* modifier,
                      const Controller* source) {
    auto controller = std::make_shared<Controller>();
    controller->shadowParameter = Core::CurrentGame() == 2 ? CaldrethShadowParameter : 0;
    controller->slot = std::make_unique<SlotRecord>();
    controller->slot->owner = owner;
    controller->slot->modifier = modifier;
    if (source) {
        controller->shadowParameter = source->shadowParameter;
        controller->flag = source->flag;
        controller->textureKey = source->textureKey;
        if (source->slot && source->slot->textureSlot != NoTextureSlot) {
            controller->slot->textureSlot = source->slot->textureSlot;
            // The copy needs its own use because its slot record gives one back when destroyed.
            Resource::Textures::RetainSlot(controller->slot->textureSlot);
        }
    }
    // Replacing the payload can destroy the modifier's old controller, whose slot record then
    // clears the owner's shadowModifier. The pointer is therefore set afterwards, and the source,
    // which may be that old controller, is read before. Without a modifier the new controller dies
    // on return.
    if (modifier)
        modifier->payload = std::move(controller);
    if (owner)
        owner->shadowModifier = modifier;
}

} // namespace Engine::Render::ShadowControllers

namespace Engine::World::Components {

// The caller owns the returned object.
GeneratedSurfaceController* CreateEffectController() {
    return new GeneratedSurfaceController();
}

void CopyEffectController(GeneratedSurfaceController& out, const GeneratedSurfaceController& source) {
    out = source;
}

void ClearEffectRunState(GeneratedSurfaceController& controller) {
    controller.enabled = 1;
    controller.runList.clear();
    for (std::uint32_t& value : controller.runValues)
        value = 0;
    // Lists 4 and 5 and the value of each record keep what was copied.
    for (SurfaceRunRecord& record : controller.runRecords)
        for (int i = 0; i < 4; ++i)
            record.lists[i].clear();
}

void CreateKind30Payload(Modifier* modifier, const MeshParticleController* source) {
    if (!modifier)
        return;
    auto payload = std::make_shared<MeshParticleController>();
    if (source) {
        payload->optionBits = source->optionBits;
        payload->parameter = source->parameter;
        // Shares the list instead of copying it, so a change to the vertices shows in both
        // payloads.
        payload->vertices = source->vertices;
    }
    modifier->payload = std::move(payload);
}

// Defined here because the header only declares the palette fade's type, and unique_ptr needs the
// complete type to delete it.
FxController::FxController() = default;
FxController::~FxController() = default;

// Places the default fields at once; later changes to the numbered fields reach the trail only
// through another PlaceTrailFields call.
TrailRenderFx::TrailRenderFx() {
    PlaceTrailFields(*this);
    ClearTrailRing(trail);
}

void PlaceTrailFields(TrailRenderFx& p) {
    vur::ziz::PartTrail& t = p.trail;
    t.attachPoint = {std::bit_cast<float>(p.fields2to4[0]), std::bit_cast<float>(p.fields2to4[1]),
                     std::bit_cast<float>(p.fields2to4[2])};
    t.capacity = p.field5;
    t.headLength = std::bit_cast<float>(p.field8);
    t.startHalfWidth = std::bit_cast<float>(p.field9);
    t.startColour = p.field10;
    t.middleIndex = p.field11;
    t.middleHalfWidth = std::bit_cast<float>(p.field13);
    t.middleColour = p.field14;
    t.tailLength = std::bit_cast<float>(p.field15);
    t.endHalfWidth = std::bit_cast<float>(p.field16);
    t.endColour = p.field17;
}

// Head and count are zeroed along with the points so that they never refer to removed entries;
// capacity and appearance stay.
void ClearTrailRing(vur::ziz::PartTrail& trail) {
    trail.points.clear();
    trail.head = 0;
    trail.count = 0;
    trail.reset = 1;
}

} // namespace Engine::World::Components
