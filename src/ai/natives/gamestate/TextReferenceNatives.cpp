// String-table references: making one from a table key and an index, and reading its text: the strings
// left from it, its length, what follows its first ")" and the pair of numbers a "(x,y)" text starts with.
// A reference whose text is missing reads as 0, or as the null text.
#include "ai/natives/gamestate/GameStateNativeRows.h"

#include "ai/code/LoadedResources.h"
#include "ai/natives/Adapter.h"
#include "resources/GameResourceLoader.h"
#include "resources/TextGroups.h"

#include <cstdlib>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

constexpr std::uint32_t EmptyTextKey = 0xFFFFFFFFu;
const char NoText[1] = {0};

const char* TextOf(StringRef ref) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (ref.key == EmptyTextKey)
        return NoText;
    return loader ? loader->FindString(ref.key, ref.index) : nullptr;
}

std::int32_t CountStringsFrom(StringRef ref) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    const Resource::TextGroupItem* item =
        loader && ref.key != EmptyTextKey ? loader->FindTextGroupItem(ref.key) : nullptr;
    if (!item || !item->strings || !item->offsets || ref.index >= item->stringCount)
        return 0;
    return static_cast<std::int32_t>(item->stringCount - ref.index);
}

StringRef MakeStringReference(Key table, std::int32_t index) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!loader || !LoadedResource(table.value, loader))
        return {EmptyTextKey, 0};
    return {table.value, static_cast<std::uint32_t>(index)};
}

std::int32_t StringLength(StringRef ref) {
    const char* text = TextOf(ref);
    return text ? static_cast<std::int32_t>(std::strlen(text)) : 0;
}

Text TextAfterParenthesis(StringRef ref) {
    const char* text = TextOf(ref);
    if (!text)
        return {nullptr};
    const char* close = std::strchr(text, ')');
    return {close ? close + 1 : NoText};
}

// The numbers of a text that starts "(x,y)", each read as sscanf's %i reads one (optional sign, decimal,
// 0-prefixed octal or 0x-prefixed hexadecimal, kept to its low 32 bits); how many were read.
int ReadPair(const char* text, std::int32_t (&numbers)[2]) {
    if (*text != '(')
        return 0;
    const char* at = text + 1;
    for (int i = 0; i < 2; ++i) {
        char* end = nullptr;
        const long long n = std::strtoll(at, &end, 0);
        if (end == at)
            return i;
        numbers[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
        if (i == 0 && *end != ',')
            return 1;
        at = end + 1;
    }
    return 2;
}

template <int Which> std::int32_t ParsePair(StringRef ref) {
    const char* text = TextOf(ref);
    std::int32_t numbers[2] = {0, 0};
    if (!text || ReadPair(text, numbers) <= Which)
        return 0;
    return numbers[Which];
}

constexpr NativeRow TextReferenceTable[] = {
    Row<CountStringsFrom>(13502),     Row<MakeStringReference>(13505), Row<StringLength>(13603),
    Row<TextAfterParenthesis>(13650), Row<ParsePair<0>>(13651),        Row<ParsePair<1>>(13652),
};

} // namespace

NativeRows TextReferenceRows() {
    return TextReferenceTable;
}

} // namespace Engine::AI::Natives
