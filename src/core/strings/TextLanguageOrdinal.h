// The text language ordinal, one for the whole program: the built-in language slot (0 English,
// 1 French, 2 Spanish, 3 Italian, 4 German, 5 Dutch in the second game; the third game's string
// packages know higher slots) whose resources the loaded text language uses. The menu localisation
// load and the text-language switch set it; the text groups, the world packs and the string packages
// read it to pick each item's per-language entry and the language packs.
#pragma once

#include <atomic>
#include <mutex>

namespace Engine::Text {

// Atomic because the loading thread reads it while its deserializers run.
std::atomic<int>& CurrentTextLanguageOrdinal();

// Held while the text language changes (the ordinal together with the menu folder it belongs to) and by
// readers off the main thread that need both to agree. Held only for the writes and the copies, never
// across a load.
std::mutex& TextLanguageMutex();

} // namespace Engine::Text
