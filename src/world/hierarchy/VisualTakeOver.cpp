/*
 * Moves a variant's visual onto a part in three steps that share a holder. The take-over puts uses
 * of the variant's trees in the holder and empties the part's tree pointers, the reset clears
 * texture and shared data, and the apply step hands the holder's trees to the part. Apply
 * overwrites the part's pointers without releasing them, so it relies on the two earlier steps
 * having run.
 */
#include "world/hierarchy/VisualTakeOver.h"

#include "core/AppState.h"
#include "fx/Particles.h"
#include "resources/textures/Registry.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"

namespace Engine::World {
namespace {

bool NamesTexture(std::uint32_t key) {
    return key != 0 && key != 0xFFFFFFFFu;
}

} // namespace

VisualHolder::VisualHolder()
    : releaseGraphicTree(ReleaseGraphicTree), releaseMaterialTree(ReleaseGraphicTree) {}

VisualHolder::~VisualHolder() {
    ReleaseTrees();
}

// Each pointer is cleared before its release call, so a repeated call, such as the destructor's
// after an explicit one, gives nothing back twice.
void VisualHolder::ReleaseTrees() {
    if (Resource::GraphicObject* tree = graphicTree) {
        graphicTree = nullptr;
        releaseGraphicTree(tree);
    }
    if (Resource::GraphicObject* tree = materialTree) {
        materialTree = nullptr;
        releaseMaterialTree(tree);
    }
}

void TakeOverVisual(VisualHolder& holder, vur::ziz::GameObject* part, vur::ziz::GameObject* variant,
                    bool keepState) {
    holder.ReleaseTrees();
    holder.renderData[0] = holder.renderData[1] = nullptr;
    holder.renderParameters = {};
    if (!part || part == variant)
        return;
    if (!part->visual) {
        part->visual = new Render::ObjectVisual();
        part->visual->enabled = 1;
    }
    Render::ObjectVisual& own = *part->visual;
    if (keepState) {
        holder.renderData[0] = own.renderData[0];
        holder.renderData[1] = own.renderData[1];
        holder.renderParameters = own.renderParameters;
    }
    // Has to be read now, while the part still has its old material tree; that pointer is cleared
    // at the end.
    const bool copyMaterial = Core::CurrentGame() != 0 && keepState && HasMaterialCopy(own.materialTree);
    if (variant && variant->visual) {
        Render::ObjectVisual& shown = *variant->visual;
        // A variant visual that does not yet own its trees first takes a use of its own, and the
        // holder's comes on top: two uses of the graphic tree are added here the first time, one
        // on later switches.
        if (!shown.treesOwned) {
            AddRefGraphicTree(shown.graphicTree);
            AddRefGraphicTree(shown.materialTree);
            shown.treesOwned = 1;
        }
        // Taken before the part's own trees are released below, so a tree that both share cannot
        // lose its last use in between.
        AddRefGraphicTree(shown.graphicTree);
        holder.graphicTree = shown.graphicTree;
        Resource::GraphicObject* material =
            copyMaterial ? CopyMaterialTree(shown.materialTree) : shown.materialTree;
        AddRefGraphicTree(material);
        holder.materialTree = material;
    }
    if (FX::Particles::Runtime* emitters = own.emitterSet.get()) {
        // A shape effect that goes on showing the very trees just taken keeps its running emitters.
        const bool sameEffect = own.graphicTree && own.graphicTree->type == Resource::GraphicParticles &&
                                own.graphicTree == holder.graphicTree &&
                                own.materialTree == holder.materialTree && emitters->live;
        if (!sameEffect) {
            FX::Particles::EmitterSet::Shutdown(emitters);
            own.emitterSet.reset();
        }
    }
    if (own.treesOwned) {
        ReleaseGraphicTree(own.graphicTree);
        ReleaseGraphicTree(own.materialTree);
        own.treesOwned = 0;
    }
    own.graphicTree = nullptr;
    own.graphicValue = 0;
    own.materialTree = nullptr;
}

void ResetObjectVisual(Render::ObjectVisual* visual, bool freeInstances) {
    if (!visual)
        return;
    if (freeInstances)
        std::vector<std::uint32_t>().swap(visual->instances);
    const std::uint32_t key = visual->parameters.textureKey;
    if (NamesTexture(key))
        if (const Resource::Textures::Slot* slot = Resource::Textures::FindSlotByKey(key))
            Resource::Textures::LoadSlot(slot->index);
    // With the key cleared, a second reset skips the texture step.
    visual->parameters.textureKey = 0;
    visual->sharedRenderData.reset();
}

bool ApplyVariantVisual(vur::ziz::GameObject* part, vur::ziz::GameObject* variant, bool copyInstances,
                        VisualHolder& holder) {
    if (!part || !variant || !part->visual || !variant->visual)
        return false;
    if (part == variant)
        return true;
    Render::ObjectVisual& q = *part->visual;
    const Render::ObjectVisual& r = *variant->visual;
    q.graphicTree = holder.graphicTree;
    q.materialTree = holder.materialTree;
    // The uses now belong to the part; left in the holder, they would be given back by its
    // destructor while the part still shows the trees.
    holder.graphicTree = nullptr;
    holder.materialTree = nullptr;
    q.treesOwned = 1;
    q.graphicValue = r.graphicValue;
    q.visualFlags = r.visualFlags;
    q.parameters = r.parameters;
    q.renderData[0] = r.renderData[0];
    q.renderData[1] = r.renderData[1];
    q.renderParameters = r.renderParameters;
    // The part's visual holds its own use of the texture it now names: resetting it gives that use back,
    // not the one the variant's own visual holds.
    if (NamesTexture(q.parameters.textureKey))
        if (const Resource::Textures::Slot* slot = Resource::Textures::FindSlotByKey(q.parameters.textureKey))
            Resource::Textures::RetainSlot(slot->index);
    std::vector<std::uint64_t>().swap(q.entries);
    if (copyInstances)
        q.instances = r.instances;
    q.sharedRenderData = r.sharedRenderData;
    // Saved render data only fills slots the variant left empty. If the variant brings slot 0 and
    // the holder has both, slot 0 stays the variant's, slot 1 comes from the holder, and the
    // holder's parameters replace the variant's.
    for (int i = 0; i < 2; ++i)
        if (holder.renderData[i] && !q.renderData[i]) {
            q.renderData[i] = holder.renderData[i];
            q.renderParameters = holder.renderParameters;
        }
    // Comes last so that the part already has its new trees and parameters when the emitters are
    // synchronised.
    FX::Particles::SyncRuntime(part);
    return true;
}

} // namespace Engine::World
