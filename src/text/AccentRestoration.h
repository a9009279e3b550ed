// Accent restoration: the local INI texts of a language may be written without accents while the menu
// packages spell the same words correctly. An INI text equal to its package text but for accents and
// case becomes the package text; otherwise each of its words is re-spelled from a dictionary of the
// packages' words. Character codes are those of menu-text bytes (the glyph code list's slots included).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine::Text {

// Folded, lower-cased letters of a word -> its letters in lower case with their accents; an empty
// spelling marks a word the packages spell in more than one way.
using AccentDictionary = std::map<std::string, std::vector<std::uint32_t>>;

// The base letter of a Latin-1 or Latin Extended-A letter (codes 192 to 383), in its own case; 0 for
// every other code and for the signs and letters without one (× ÷ Þ þ).
char FoldCode(std::uint32_t code);
// A code that can be part of a word: an ASCII letter or a code that folds.
bool IsWordCode(std::uint32_t code);
std::uint32_t LowerCaseCode(std::uint32_t code);
std::uint32_t UpperCaseCode(std::uint32_t code);

// Inserts the word when its key is new; otherwise gives the existing entry and false.
std::pair<AccentDictionary::iterator, bool> AddAccentWord(AccentDictionary& dictionary, std::string key,
                                                          std::vector<std::uint32_t> spelling);
// Adds the words of one package text (menu-font bytes).
void BuildAccentDictionary(AccentDictionary& dictionary, std::string_view text);
// The word-by-word re-spelling of an INI text; always of the text's length.
std::string RestoreAccents(const AccentDictionary& dictionary, std::string_view text);
// The whole-text step: true when the INI text equals the package text but for accents and case and the
// package text holds at least one letter that folds; the INI text then takes the package text's place.
bool MatchesWithoutAccents(std::string_view packageText, std::string_view iniText);

} // namespace Engine::Text
