// Reset, release and destruction of effect-set controllers.
#include "fx/effectsets/Controller.h"
#include "fx/effectsets/VisualElements.h"
#include "render/Material.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::FX::EffectSets {

// Brings a controller back to rest and frees what it holds. Reset stops running emissions,
// restores captured element values and removes spawned copies while keeping the entries; Destroy
// also drops the lists. ReleaseObjectControllers detaches the controllers from an object and
// resets them while the object is live.
void Controller::Reset(vur::ziz::GameObject* object, float) {
    const std::shared_ptr<Controller> keep = weak_from_this().lock();
    for (std::size_t i = 0; i < emitters.size(); ++i) {
        if (emitters[i].running)
            emitters[i].Stop(false);
        emitters[i].duration = 0.0f;
        emitters[i].startRequested = 0;
        emitters[i].running = 0;
    }
    for (ElementEntry& e : elements) {
        e.running = 0;
        e.startRequested = 0;
        // Without a capture there is no original value to put back. The mark stays set, so a later
        // start does not capture again.
        if (!e.valueCaptured)
            continue;
        if (Render::MaterialLayer* element = FindVisualElement(object, e.listIndex, e.elementIndex)) {
            SetElementAlpha(*element, e.capturedAlpha);
            SetElementFlag(*element, e.capturedFlag != 0);
        }
    }
    for (std::size_t i = 0; i < spawns.size(); ++i) {
        spawns[i].duration = 0.0f;
        spawns[i].startRequested = 0;
        spawns[i].running = 0;
        DestroySpawned(spawns[i].spawnedToken);
    }
}

void Controller::Destroy() {
    // Spawn entries remove their copies as they go; emitter entries give back their source handles.
    std::vector<EmitterEntry>().swap(emitters);
    // Swapping with an empty vector also frees the storage, which clear() would not.
    std::vector<ElementEntry>().swap(elements);
    std::vector<SpawnEntry>().swap(spawns);
    std::vector<Timeline>().swap(timelines);
}

void ReleaseObjectControllers(vur::ziz::GameObject* object) {
    if (!object)
        return;
    std::vector<std::shared_ptr<Controller>> taken;
    // Moving the payload out empties the modifier first, and the local list keeps the controllers
    // alive through their resets.
    for (World::Components::Modifier* m : object->modifiers)
        if (m && m->kind == ControllerKind && m->payload)
            taken.push_back(std::static_pointer_cast<Controller>(std::move(m->payload)));
    if (World::Objects::LivePointer(object))
        for (const std::shared_ptr<Controller>& controller : taken) {
            // A reset can end the object, so this is tested before each one.
            if (!World::Objects::LivePointer(object))
                break;
            controller->Reset(object, 0.0f);
        }
}

} // namespace Engine::FX::EffectSets
