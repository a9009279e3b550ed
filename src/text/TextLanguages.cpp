#include "text/TextLanguages.h"

namespace Engine::Text {

// Idle forms until localisation is built: no language is found; the game folder's own texts stand.
void DiscoverTextLanguages() {}

std::size_t TextLanguageCount() {
    return 0;
}

int FindConfiguredLanguage() {
    return DefaultLanguageIndex();
}

int DefaultLanguageIndex() {
    return 0;
}

void LoadTextLanguage(int) {}

void UnloadTextLanguage() {}

} // namespace Engine::Text
