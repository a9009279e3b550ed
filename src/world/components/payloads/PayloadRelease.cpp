// ReleasePayload: per kind, what the payload holds elsewhere is given back before the payload goes.
#include "fx/effectsets/Controller.h"
#include "render/SceneTrails.h"
#include "resources/GameResourceLoader.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/components/framework/Modifier.h"
#include "world/components/motion/KeyedCurve.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/payloads/RoomPortalPayload.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"

#include <algorithm>

namespace Engine::World::Components {
namespace {

// Kind 36: a template's copies, and the object group that loaded the same list, refer to one object
// list; the last holder to go frees it. A list that the world's unload already freed with the other
// loaded records is not touched.
void ReleaseObjectList(Modifier& modifier) {
    auto* list = static_cast<Resource::ObjectList*>(modifier.resourceSlot);
    modifier.resourceSlot = nullptr;
    Resource::ReleaseObjectListUse(list, Resource::GameResourceLoader::Instance());
}

} // namespace

void ReleasePayload(vur::ziz::GameObject* owner, Modifier* modifier, float time) {
    if (!modifier)
        return;
    Modifier& m = *modifier;
    switch (m.kind) {
    case 9:
        Render::ForgetSceneTrail(m.payload.get());
        m.payload.reset();
        break;
    case 23:
        ReleaseGraphicTree(m.graphicSlot);
        m.graphicSlot = nullptr;
        m.payload.reset();
        break;
    case FX::EffectSets::ControllerKind:
        if (auto controller = std::static_pointer_cast<FX::EffectSets::Controller>(std::move(m.payload)))
            controller->Reset(owner, time);
        break;
    case 26:
        m.payload.reset();
        if (owner)
            owner->displayScaleSet = 0; // the scale-applied byte the frame update sets
        break;
    case 45:
        if (owner)
            KeyedCurve::RestoreBase(*owner, m);
        else
            KeyedCurve::Assign(m, nullptr);
        break;
    case 28:
        if (auto* fx = PayloadAs<FxController>(m)) {
            fx->b.reset();
            fx->d.reset();
        }
        break;
    case 35:
        DestroySoundEmitter(modifier);
        break;
    case 36:
        if (owner) {
            if (const auto* item = PayloadAs<RoomPortalPayload>(m); item && item->mode == 0)
                ReleaseObjectList(m);
            m.payload.reset();
        }
        break;
    case 39:
    case 40:
    case 41:
        ReleaseZoneBlock(modifier);
        break;
    case 46:
        ReleaseGraphicTree(static_cast<Resource::GraphicObject*>(m.resourceSlot));
        m.resourceSlot = nullptr;
        m.payload.reset();
        // The trail byte stays only while another kind-46 trail remains.
        if (owner)
            owner->partTrails = std::any_of(owner->modifiers.begin(), owner->modifiers.end(),
                                            [&m](const Modifier* other) {
                                                return other && other != &m && other->kind == 46 && other->payload;
                                            })
                                    ? 1
                                    : 0;
        break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 50:
    case 7:
    case 8:
    case 10:
    case 12:
    case 15:
    case 16:
    case 17:
    case 20:
    case 30:
    case 32:
    case 44:
        // Nothing here: the payload goes with the record.
        break;
    default:
        // Shared kinds drop the record's share; unique kinds free the payload with its handles and lists.
        m.payload.reset();
        break;
    }
}

} // namespace Engine::World::Components
