/*
 * Compares and rewrites words through a common key, the letters folded to ASCII and lower-cased.
 * Package texts are cut into words and stored as key and accented spelling; INI texts are cut into
 * runs of ASCII letters, looked up by the same key and written back with the case of the original
 * letters. One byte stands for one letter throughout, so key, spelling and replaced word have
 * equal lengths. The dictionary has to hold the package words before any text is restored from it.
 */
#include "text/AccentRestoration.h"

#include "text/GlyphCodeList.h"

namespace Engine::Text {
namespace {

// Codes 192 to 255; '-' for the signs and letters without a base letter.
constexpr std::string_view Latin1Folds = "AAAAAAACEEEEIIIIDNOOOOO-OUUUUY-saaaaaaaceeeeiiiidnooooo-ouuuuy-y";
// Codes 256 to 383 (Latin Extended-A); letters without a decomposition take their look-alike.
constexpr std::string_view LatinExtendedAFolds = "AaAaAaCcCcCcCcDd"
                                                 "DdEeEeEeEeEeGgGg"
                                                 "GgGgHhHhIiIiIiIi"
                                                 "IiIiJjKkkLlLlLlL"
                                                 "lLlNnNnNnnNnOoOo"
                                                 "OoOoRrRrRrSsSsSs"
                                                 "SsTtTtTtUuUuUuUu"
                                                 "UuUuWwYyYZzZzZzs";
// FoldCode indexes these tables by code minus 192 and code minus 256, so a lost character would
// shift the folds behind it and let the last codes read past the end. Code 233 reads index 41, an
// 'e'.
static_assert(Latin1Folds.size() == 64 && LatinExtendedAFolds.size() == 128);

bool IsAsciiLetter(std::uint32_t code) {
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
}

// The byte that stands for a code in a menu text; false when none does.
bool EncodeCode(std::uint32_t code, unsigned char& byte) {
    // These codes are their own bytes. The bytes from 0x80 on stand for slots of the glyph code
    // list, so codes 128 to 159 have to be searched for there.
    if (code < 128 || (code >= 160 && code <= 255)) {
        byte = static_cast<unsigned char>(code);
        return true;
    }
    if (code > 0xFFFF)
        return false;
    const std::vector<std::uint16_t>& codes = GlyphCodeList();
    for (std::size_t slot = 0; slot < codes.size(); ++slot)
        if (codes[slot] == code) {
            // The first slot that holds the code wins; slot 5 becomes byte 0x85.
            byte = static_cast<unsigned char>(0x80 + slot);
            return true;
        }
    return false;
}

std::uint32_t CodeAt(std::string_view text, std::size_t i) {
    return MenuTextByteCode(static_cast<unsigned char>(text[i]));
}

// The re-spelling of the word text[start, end), or false when it stays as it is.
bool RespellWord(const AccentDictionary& dictionary, std::string_view text, std::size_t start,
                 std::size_t end, std::string& out) {
    // A run that touches another word letter is a fragment of a word that already has accents. In
    // "café" the run "caf" is followed by code 233, so it is left alone.
    if ((start > 0 && IsWordCode(CodeAt(text, start - 1))) ||
        (end < text.size() && IsWordCode(CodeAt(text, end))))
        return false;
    std::string key(text.substr(start, end - start));
    for (char& c : key)
        c = static_cast<char>(LowerCaseCode(static_cast<unsigned char>(c)));
    const auto found = dictionary.find(key);
    // The size test refuses the empty spelling of an ambiguous word and keeps the index into the
    // spelling below in range.
    if (found == dictionary.end() || found->second.size() != key.size())
        return false;
    // Remembers where the word begins in the output, so that a letter without a menu byte can undo
    // the letters already written and the caller can append the original word.
    const std::size_t mark = out.size();
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char letter = text[start + i];
        std::uint32_t code = found->second[i];
        // Case is taken letter by letter from the INI text: "Ete" with the spelling "été" gives
        // "Été".
        if (letter >= 'A' && letter <= 'Z')
            code = UpperCaseCode(code);
        unsigned char byte = 0;
        if (!EncodeCode(code, byte)) {
            out.resize(mark);
            return false;
        }
        out.push_back(static_cast<char>(byte));
    }
    return true;
}

} // namespace

char FoldCode(std::uint32_t code) {
    char fold = '-';
    if (code >= 192 && code <= 255)
        fold = Latin1Folds[code - 192];
    else if (code >= 256 && code <= 383)
        fold = LatinExtendedAFolds[code - 256];
    return fold == '-' ? '\0' : fold;
}

bool IsWordCode(std::uint32_t code) {
    return IsAsciiLetter(code) || FoldCode(code) != '\0';
}

std::uint32_t LowerCaseCode(std::uint32_t code) {
    if (code >= 'A' && code <= 'Z')
        return code + 32;
    // The gap leaves out 215, the multiplication sign; 192 becomes 224.
    if ((code >= 192 && code <= 214) || (code >= 216 && code <= 222))
        return code + 32;
    // In these ranges the capital has the even code and its small letter the next one: 256 becomes
    // 257.
    if ((code >= 256 && code <= 311) || (code >= 330 && code <= 375))
        return code % 2 == 0 ? code + 1 : code;
    // Here the pairs are shifted by one and the capital is odd: 313 becomes 314. Codes 312, 329,
    // 376 and 383 lie outside both groups and stay as they are.
    if ((code >= 313 && code <= 328) || (code >= 377 && code <= 382))
        return code % 2 == 1 ? code + 1 : code;
    return code;
}

std::uint32_t UpperCaseCode(std::uint32_t code) {
    if (code >= 'a' && code <= 'z')
        return code - 32;
    // 247 is the division sign, not a letter. 255 stays as it is, because its capital is not 32
    // below it.
    if (code >= 224 && code <= 254 && code != 247)
        return code - 32;
    if ((code >= 257 && code <= 311) || (code >= 331 && code <= 375))
        return code % 2 == 1 ? code - 1 : code;
    if ((code >= 314 && code <= 328) || (code >= 378 && code <= 382))
        return code % 2 == 0 ? code - 1 : code;
    return code;
}

std::pair<AccentDictionary::iterator, bool> AddAccentWord(AccentDictionary& dictionary, std::string key,
                                                          std::vector<std::uint32_t> spelling) {
    return dictionary.try_emplace(std::move(key), std::move(spelling));
}

void BuildAccentDictionary(AccentDictionary& dictionary, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsWordCode(CodeAt(text, i))) {
            ++i;
            continue;
        }
        std::string key;
        std::vector<std::uint32_t> spelling;
        for (; i < text.size(); ++i) {
            const std::uint32_t code = CodeAt(text, i);
            if (!IsWordCode(code))
                break;
            const char fold = FoldCode(code);
            // Key and spelling grow together, one entry per letter: code 233 adds 'e' to the key
            // and 233 to the spelling. ASCII letters have no fold and go in as themselves.
            key.push_back(
                static_cast<char>(LowerCaseCode(fold != '\0' ? static_cast<unsigned char>(fold) : code)));
            spelling.push_back(LowerCaseCode(code));
        }
        // The spelling is copied, not moved, because the next line still compares it.
        const auto [entry, added] = AddAccentWord(dictionary, std::move(key), spelling);
        // A cleared entry stays cleared: a later word has at least one letter and so differs from
        // the empty spelling. "été" followed by "ete" leaves the key "ete" unusable.
        if (!added && entry->second != spelling)
            entry->second.clear();
    }
}

std::string RestoreAccents(const AccentDictionary& dictionary, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsAsciiLetter(static_cast<unsigned char>(text[i]))) {
            out.push_back(text[i++]);
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && IsAsciiLetter(static_cast<unsigned char>(text[i])))
            ++i;
        // RespellWord appends the whole word or leaves the output as it was, so the original can
        // follow without leftovers.
        if (!RespellWord(dictionary, text, start, i, out))
            out.append(text.substr(start, i - start));
    }
    return out;
}

bool MatchesWithoutAccents(std::string_view packageText, std::string_view iniText) {
    if (packageText.size() != iniText.size())
        return false;
    bool accented = false;
    for (std::size_t i = 0; i < packageText.size(); ++i) {
        std::uint32_t code = CodeAt(packageText, i);
        // Only the package side is folded. An accented letter in the INI text is compared as it is
        // and fails against the bare base letter, so a text that already has accents does not
        // match.
        if (const char fold = FoldCode(code); fold != '\0') {
            code = static_cast<unsigned char>(fold);
            accented = true;
        }
        if (LowerCaseCode(code) != LowerCaseCode(static_cast<unsigned char>(iniText[i])))
            return false;
    }
    return accented;
}

} // namespace Engine::Text
