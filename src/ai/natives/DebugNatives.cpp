/*
 * Turns values on the script stack into readable text for the log and takes them off again.
 * DumpStackItem finds an item by its position from the bottom and hands its type, bytes and room
 * to DumpValue, which picks a format by type code and falls back to plain hex. DebugDrawSphere has
 * to build its line before it drops the items, since the dump reads them in place on the shared
 * stack.
 */
#include "ai/natives/DebugNatives.h"

#include "ai/machine/PointerTokens.h"
#include "ai/machine/StackOps.h"
#include "ai/natives/Rows.h"
#include "core/AppState.h"
#include "core/Log.h"

#include <algorithm>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

// Counts characters of the source text, so the logged text can be longer: a control character
// counts once but is written as four characters.
constexpr std::size_t DumpedTextLimit = 2048;

std::uint32_t WordAt(const std::uint8_t* at, std::uint32_t index) {
    std::uint32_t v;
    std::memcpy(&v, at + 4 * index, 4);
    return v;
}

// A null text gives an empty pair of quotes. The closing quote is also written after a cut, behind
// the three dots.
void AppendQuoted(std::string& out, const char* text) {
    out += '"';
    std::size_t written = 0;
    for (const char* p = text; p && *p; ++p, ++written) {
        if (written == DumpedTextLimit) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // The byte is unsigned here, so values from 128 up are copied unchanged and only those
            // below 32 become hex: byte 7 is written as \x07.
            if (c < 32)
                out += Log::Format("\\x%02X", c);
            else
                out += static_cast<char>(c);
        }
    }
    out += '"';
}

// The type is an index and the switch works on the code behind it. An index outside the type table
// gets code 0xFFFF and size 0. A case that needs more bytes than the room holds breaks out to the
// hex dump instead of reading past the value.
std::string DumpValue(std::uint16_t type, const std::uint8_t* value, std::uint32_t room) {
    const std::uint16_t code = type < TypeCount ? TypeCode(type) : 0xFFFF;
    const std::uint32_t size = type < TypeCount ? TypeSize(type) : 0;
    const auto need = [&](std::uint32_t bytes) { return bytes <= room; };
    switch (code) {
    case 32:
        if (need(4))
            return WordAt(value, 0) ? "bool(true)" : "bool(false)";
        break;
    case 33:
        if (need(4))
            return Log::Format("int(%d/0x%08X)", static_cast<std::int32_t>(WordAt(value, 0)),
                               WordAt(value, 0));
        break;
    case 34:
        if (need(4))
            return Log::Format("float(%.9g)", static_cast<double>(AsFloat(WordAt(value, 0))));
        break;
    case 37:
        if (need(12))
            return Log::Format("vec3(%.9g, %.9g, %.9g)", static_cast<double>(AsFloat(WordAt(value, 0))),
                               static_cast<double>(AsFloat(WordAt(value, 1))),
                               static_cast<double>(AsFloat(WordAt(value, 2))));
        break;
    case 38:
        if (need(4)) {
            std::string out;
            AppendQuoted(out, static_cast<const char*>(PointerFromToken(WordAt(value, 0))));
            return out;
        }
        break;
    case 39:
    case 40:
    case 42:
    case 43:
    case 47:
        if (need(4)) {
            const char* name = code == 39   ? "track_ref"
                               : code == 40 ? "object_ref"
                               : code == 47 ? "sound_event_ref"
                                            : "resource_ref";
            return Log::Format("%s(0x%08X)", name, WordAt(value, 0));
        }
        break;
    case 44:
    case 51:
        if (need(8))
            return Log::Format("pair(0x%08X, 0x%08X)", WordAt(value, 0), WordAt(value, 1));
        break;
    default:
        break;
    }
    // A size of 0 or above 16 is dumped as 4 bytes. The count in brackets is the intended one:
    // with size 12 and room 8 the text says 12 but shows eight bytes.
    const std::uint32_t n = size >= 1 && size <= 16 ? size : 4;
    std::string out = Log::Format("type_0x%04X[%u]=", code, n);
    for (std::uint32_t i = 0; i < n && i < room; ++i)
        out += Log::Format(i ? " %02X" : "%02X", value[i]);
    return out;
}

// Removes three items, or as many as the stack holds.
void DropUpToThree() {
    StackOps::Drop(std::min(Regs.valueCount, 3));
}

} // namespace

std::string DumpStackItem(std::int32_t position) {
    if (position < 0 || position >= Regs.valueCount)
        return "<missing>";
    const ValueItem& item = Stack.items[position];
    if (!item.value)
        return "<null>";
    return DumpValue(item.type, item.value, item.room);
}

Node* DebugDrawSphere(Node* node) {
    if (Core::CurrentGame() != 0) {
        std::string line = "ai builtin DebugDrawSphere: ";
        for (std::int32_t i = 0; i < 3; ++i) {
            if (i)
                line += ", ";
            line += Log::Format("arg%d=", i);
            // The deepest of the three is arg0. With two items on the stack its position is 2 - 3
            // + 0 = -1, which dumps as missing, and the other two still print.
            line += DumpStackItem(Regs.valueCount - 3 + i);
        }
        Log::Write(Log::Debug, line);
    }
    DropUpToThree();
    return node + 1;
}

Node* IgnoreUpToThreeValues(Node* node) {
    DropUpToThree();
    return node + 1;
}

namespace {

constexpr NativeRow DebugTable[] = {
    {4112, AllGames, DebugDrawSphere, nullptr},
    {4113, AllGames, IgnoreUpToThreeValues, nullptr},
};

} // namespace

NativeRows DebugRows() {
    return DebugTable;
}

} // namespace Engine::AI::Natives
