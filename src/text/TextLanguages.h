// Text languages: the list of languages found, the one in use, and loading it.
#pragma once

#include <cstddef>

namespace Engine::Text {

void DiscoverTextLanguages();
std::size_t TextLanguageCount();
// The list index of the language named by the language setting, else the default index.
int FindConfiguredLanguage();
int DefaultLanguageIndex();
// The index of the text language in use.
int& CurrentLanguageIndex();
void LoadTextLanguage(int index);
void UnloadTextLanguage();

} // namespace Engine::Text
