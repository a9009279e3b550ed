// The language page's switches that reach beyond the page: the text language (loaded at once, with the
// menu resources, the automatic voice pack, the subtitles and their font following it) and the voice
// pack. Main thread only, from the menus' tick, before the frame's interface is drawn.
#pragma once

#include <string>

namespace Engine::Menu {

// Stores the text language (empty: the game folder's own) and loads it when it is not the current one,
// then reloads the menu textures, images, font and font sets, the automatic voice pack, the subtitles
// and the subtitle file's menu translations. True when another language is now loaded. A language that
// fails to load leaves the loaded one in place and puts the previous name back (a warning).
bool ApplyTextLanguage(std::string name);
// Stores the voice pack ("voice_pack": a pack's id, empty for automatic) and reloads the voices.
void SelectVoicePack(std::string name);

} // namespace Engine::Menu
