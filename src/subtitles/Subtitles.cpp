#include "subtitles/Subtitles.h"

namespace Engine::Subtitles {

// Idle forms until subtitles are built: no subtitle file is ever found.
void LoadCatalog() {}

void SelectForTextLanguage() {}

void ClearCatalog() {}

bool IsCatalogLoaded() {
    return false;
}

void ResetSelection() {}

} // namespace Engine::Subtitles
