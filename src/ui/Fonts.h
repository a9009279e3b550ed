// The subtitle font.
#pragma once

namespace Engine::Subtitles {

// Reloads the subtitle font of the text language.
void ReloadFont();
// Destroys the two subtitle font objects, clears the ready flag and the candidate font names.
void DestroyFonts();

} // namespace Engine::Subtitles
