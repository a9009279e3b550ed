// Text languages: the list of languages found, the one in use (CurrentLanguageIndex, kept below the
// resource layer that reads it), and loading it.
#pragma once

#include "core/text/TextLanguageIndex.h"

#include <cstddef>

namespace Engine::Text {

void DiscoverTextLanguages();
std::size_t TextLanguageCount();
// The list index of the language named by the language setting, else the default index.
int FindConfiguredLanguage();
int DefaultLanguageIndex();
void LoadTextLanguage(int index);
void UnloadTextLanguage();

} // namespace Engine::Text
