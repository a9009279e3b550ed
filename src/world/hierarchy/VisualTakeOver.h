// A part object switching to a variant takes over the variant's visual: a holder takes one use of the
// variant's graphic trees (the part gives its own back), the part's visual is reset, and the variant's
// visual is applied to the part with the trees from the holder. Whatever the holder still holds when it
// goes (the variant had no visual to apply, say) it gives back.
//
//   VisualHolder holder;
//   TakeOverVisual(holder, part, variant, true);
//   ResetObjectVisual(part->visual, true);
//   ApplyVariantVisual(part, variant, true, holder);
#pragma once

#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World {

struct VisualHolder {
    using Release = void (*)(Resource::GraphicObject*);

    VisualHolder();
    ~VisualHolder();
    VisualHolder(const VisualHolder&) = delete;
    VisualHolder& operator=(const VisualHolder&) = delete;
    // Gives back the trees still held.
    void ReleaseTrees();

    Release releaseGraphicTree;
    Resource::GraphicObject* graphicTree = nullptr; // one use
    Release releaseMaterialTree;
    Resource::GraphicObject* materialTree = nullptr; // one use
    // The part's render data and their parameters when the take-over keeps state, else zero.
    void* renderData[2] = {};
    Render::RenderDataParameters renderParameters;
};

// Fills the holder with one use of each of the variant's trees (a private copy of the material tree in
// the later games when the part shows a run-time material copy and keeps state) and gives the part's
// own trees back. A null part, or a part that is the variant, leaves the holder empty.
void TakeOverVisual(VisualHolder& holder, vur::ziz::GameObject* part, vur::ziz::GameObject* variant,
                    bool keepState);
// Gives the visual's texture slot and shared render data back (and frees its instance array when asked);
// the record itself stays. Null does nothing.
void ResetObjectVisual(Render::ObjectVisual* visual, bool freeInstances);
// The part shows the variant's visual with the holder's trees; false when either object or either visual
// is missing, true also when part and variant are the same object.
bool ApplyVariantVisual(vur::ziz::GameObject* part, vur::ziz::GameObject* variant, bool copyInstances,
                        VisualHolder& holder);

} // namespace Engine::World
