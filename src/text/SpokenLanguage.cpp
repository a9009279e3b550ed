/*
 * Keeps the chosen index in one static, stored before the localized world textures are reloaded
 * for it.
 */
#include "text/SpokenLanguage.h"

#include "text/TextLanguages.h"

namespace Engine::Text {
namespace {

int spokenLanguage = 0;

} // namespace

int SpokenLanguage() {
    return spokenLanguage;
}

void SelectSpokenLanguage(int index) {
    spokenLanguage = index;
    ReloadLocalizedWorldTextures(index);
}

} // namespace Engine::Text
