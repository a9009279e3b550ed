/*
 * Turns raw resource text into display text in one left-to-right pass and fetches the table
 * entries it refers to. The overload taking a loader wraps StringTableEntry in a lookup and hands
 * it to the overload that scans. Replacements go straight to the output and are not scanned again,
 * so an escape inside a referenced entry stays as written. A sequence that cannot be resolved is
 * copied through instead of failing.
 */
#include "text/TextReferences.h"

#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "resources/TextGroups.h"
#include "text/StringPackages.h"

namespace Engine::Text {
namespace {

bool IsReferenceDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal digits at position: their value and count; none without a digit or when the value does
// not fit 32 bits. Digits past an overflow still count as read.
std::optional<std::uint32_t> ReadDecimal(std::string_view text, std::size_t position, std::size_t& length) {
    length = 0;
    std::uint64_t value = 0;
    bool overflow = false;
    while (position + length < text.size() && IsReferenceDigit(text[position + length])) {
        value = value * 10 + static_cast<std::uint64_t>(text[position + length] - '0');
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            // Pinning the value at 2^32 keeps it from wrapping in 64 bits however many digits
            // follow: the next step gives at most 42949672969, which is pinned again.
            value = 0xFFFFFFFFu + std::uint64_t{1}; // stays past the limit
        }
        ++length;
    }
    if (length == 0 || overflow)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<std::string> StringTableEntry(std::uint32_t key, std::uint32_t index,
                                            const Resource::GameResourceLoader& loader) {
    if (Core::CurrentGame() == 2) {
        const Resource::TextGroupItem* table = loader.FindTextGroupItem(key);
        if (!table || !table->offsets)
            return std::nullopt;
        const std::vector<std::uint32_t>& ids = table->offsets->words;
        // The index has to pass both the table's own count and the size of the id list, because
        // the id is read from that list below.
        if (index >= table->stringCount || index >= ids.size())
            return std::nullopt;
        if (!ids.empty() && ids[0] != 0) {
            const std::optional<std::string_view> package = StringPackageFileName(key);
            if (!package)
                return std::nullopt;
            return FindPackageStringById(*package, ids[index]);
        }
    }
    const char* text = loader.FindString(key, index);
    if (!text)
        return std::nullopt;
    return std::string(text);
}

std::string ExpandTextReferences(std::string_view text, const StringTableLookup& entry) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r') {
            out.push_back('\n');
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n') {
                out.push_back('\n');
                i += 2;
                continue;
            }
            if (next == 'D' || next == 'd') {
                std::size_t digits = 0;
                const std::optional<std::uint32_t> value = ReadDecimal(text, i + 2, digits);
                std::optional<std::string> referenced;
                // An empty lookup is allowed: calling it would throw, so the reference is left in
                // the text instead.
                if (value && entry)
                    referenced = entry(ReferencedStringTableKey, *value);
                if (referenced) {
                    out += *referenced;
                    i += 2 + digits;
                    // The closing backslash lets a digit follow a reference: "\D12\5" yields entry
                    // 12 and then "5".
                    if (i < text.size() && text[i] == '\\')
                        ++i;
                    continue;
                }
            }
        }
        if (c == '{') {
            std::size_t digits = 0;
            const std::optional<std::uint32_t> value = ReadDecimal(text, i + 1, digits);
            const std::size_t close = i + 1 + digits;
            // "{65}" puts close at the brace after two digits and appends byte 65; "{0}", "{256}"
            // and "{}" fail the test.
            if (value && *value >= 1 && *value <= 255 && close < text.size() && text[close] == '}') {
                out.push_back(static_cast<char>(*value));
                i = close + 1;
                continue;
            }
        }
        // Also reached by a backslash or brace whose sequence was rejected above; only that one
        // character is copied before the scan goes on.
        out.push_back(c);
        ++i;
    }
    return out;
}

std::string ExpandTextReferences(std::string_view text, const Resource::GameResourceLoader& loader) {
    return ExpandTextReferences(text, [&loader](std::uint32_t key, std::uint32_t index) {
        return StringTableEntry(key, index, loader);
    });
}

} // namespace Engine::Text
