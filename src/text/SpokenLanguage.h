// The spoken language: the index of the language the games' voices speak, which scripts choose (0 at
// start). Choosing one reloads the localized resources of that ordinal. Main thread only.
#pragma once

namespace Engine::Text {

// The index last chosen.
int SpokenLanguage();
// Stores the index and reloads the localized world textures of that ordinal (which also becomes the
// resources' ordinal).
void SelectSpokenLanguage(int index);

} // namespace Engine::Text
