// The index of the text language in use, one for the whole program: start-up and the text-language code
// set it; the text groups pick each item's per-language entry and the language packs by it.
#pragma once

namespace Engine::Text {

int& CurrentLanguageIndex();

} // namespace Engine::Text
