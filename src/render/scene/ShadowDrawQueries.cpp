/*
 * Casts the renderer's untyped object pointers back to game objects and answers two yes-or-no
 * shadow questions about them.
 */
#include "render/scene/ShadowDrawQueries.h"

#include "render/ObjectVisual.h"
#include "render/scene/ShadowPlayerLights.h"
#include "world/objects/GameObject.h"

namespace Engine::Render {

bool IsShadowMapDraw(const void* object, const void* reference) {
    return Shadows::CastsPlayerShadow(static_cast<const vur::ziz::GameObject*>(object),
                                      static_cast<const vur::ziz::GameObject*>(reference));
}

bool ReceivesProjectedShadows(const void* object) {
    // A null object, or one without a visual, receives nothing; both are ruled out before the
    // flags are read.
    const auto* gameObject = static_cast<const vur::ziz::GameObject*>(object);
    return gameObject && gameObject->visual &&
           (gameObject->visual->visualFlags & ReceivesProjectedShadowMaps);
}

} // namespace Engine::Render
