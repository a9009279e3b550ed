// The subtitle catalogue: the subtitle files found, the set of the current language and the lines shown.
#pragma once

namespace Engine::Subtitles {

void LoadCatalog();
void SelectForTextLanguage();
void ClearCatalog();
bool IsCatalogLoaded();
// Drops the active lines, the selected language and the list of found files.
void ResetSelection();

} // namespace Engine::Subtitles
