/*
 * Assembles script text, one node a line, into 8-byte nodes and a block of string data. Assemble
 * first reads all lines into nodes and notes each label's node index, then encodes them, since a
 * jump may name a label that comes later. Ofc puts the id and sizes around the result, and Block
 * feeds those bytes to the engine's own parser to get a runnable block. An unknown mnemonic, label
 * or operand count throws invalid_argument with the line number.
 */
#include "support/ScriptAssembler.h"

#include "support/ByteWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

namespace Karnwick::Testing::Script {
namespace {

struct OperatorName {
    std::string_view name;
    std::uint16_t id;
};
// An id without a name here, such as 2303, can still be written as a number, because OperatorId
// falls back to digits.
constexpr OperatorName Operators[] = {
    {"nop0", 2048},         {"nop1", 2049},       {"nop2", 2050},        {"nop3", 2051},
    {"nop4", 2052},         {"yield", 2053},      {"select", 2054},      {"waitpending", 2055},
    {"beginwait", 2056},    {"return", 2100},     {"pusharg", 2102},     {"takearg", 2103},
    {"copyarg", 2104},      {"droparg", 2105},    {"endstep", 2106},     {"endtrack", 2107},
    {"assign", 2200},       {"addassign", 2201},  {"subassign", 2202},   {"inc", 2203},
    {"dec", 2204},          {"mulassign", 2205},  {"divassign", 2206},   {"not", 2207},
    {"neg", 2208},          {"eq", 2209},         {"ge", 2210},          {"le", 2211},
    {"gt", 2212},           {"lt", 2213},         {"ne", 2214},          {"sub", 2215},
    {"add", 2216},          {"mul", 2217},        {"div", 2218},         {"orassign", 2219},
    {"andassign", 2220},    {"xorassign", 2221},  {"or", 2222},          {"and", 2223},
    {"xor", 2224},          {"shl", 2225},        {"shr", 2226},         {"shlassign", 2227},
    {"shrassign", 2228},    {"bitnot", 2229},     {"same", 2230},        {"jump", 2300},
    {"andthen", 2301},      {"orelse", 2302},     {"ifzero", 2304},      {"ifnonzero", 2305},
    {"falsejump", 2306},    {"vassign", 2400},    {"vaddassign", 2401},  {"vsubassign", 2402},
    {"vscaleassign", 2403}, {"vdivassign", 2404}, {"vsub", 2405},        {"vadd", 2406},
    {"vscale", 2407},       {"vdiv", 2408},       {"vneg", 2409},        {"veq", 2410},
    {"vne", 2411},          {"svmul", 2412},      {"wholeassign", 2500}, {"pairassign", 2550},
    {"pairoffset", 2551},   {"wordassign", 2600},
};

// These names work as mnemonics of their own and take a label. Each must also stand in Operators,
// where its id is looked up. Written as "op jump" instead, the node gets no label and its offset
// stays 0.
constexpr std::string_view LabelOperators[] = {"jump",      "andthen",   "orelse", "ifzero",
                                               "ifnonzero", "falsejump", "yield"};

struct TypeName {
    std::string_view name;
    std::uint16_t code;
};
constexpr TypeName Types[] = {
    {"bool", 32},   {"int", 33},    {"float", 34},  {"vec3", 37},     {"string", 38},
    {"track", 39},  {"object", 40}, {"record", 41}, {"resource", 42}, {"resource2", 43},
    {"strref", 44}, {"sound", 47},  {"pair", 51},
};

// One node before encoding: a holds the value, index, data offset or jump distance, b the type
// code or id, and code the kind of node.
struct Node {
    std::uint32_t a = 0;
    std::uint16_t b = 0;
    std::uint8_t code = 0;
    std::string label; // a jump target to resolve into a
};

// Assemble recognises messages made here by their "script line" prefix, so the wording must change
// in both places together.
[[noreturn]] void Fail(std::size_t line, const std::string& message) {
    throw std::invalid_argument("script line " + std::to_string(line) + ": " + message);
}

// Reads decimal with an optional minus, or hex after 0x, and rejects a token with anything left
// over, such as 12a. Negative values wrap to 32 bits: -1 becomes 0xFFFFFFFF.
std::uint32_t Number(std::string_view token) {
    std::int64_t value = 0;
    const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    const bool negative = !hex && !token.empty() && token[0] == '-';
    const std::string_view digits = hex ? token.substr(2) : negative ? token.substr(1) : token;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        throw std::invalid_argument("not a number: " + std::string(token));
    return static_cast<std::uint32_t>(negative ? -value : value);
}

// Nodes carry floats as their raw bits: 1.0 becomes 0x3F800000.
std::uint32_t FloatBits(std::string_view token) {
    const float value = std::stof(std::string(token));
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Splits a line into tokens; a quoted token keeps its blanks (\" and \\ escape).
std::vector<std::string> Tokens(std::string_view line, std::size_t number) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ';')
            break;
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string token;
        if (line[i] == '"') {
            // The opening quote stays in the token as a mark that this was quoted text, while the
            // closing one is dropped. An empty text is thus still a token of one character.
            token.push_back('"');
            for (++i;; ++i) {
                if (i >= line.size())
                    Fail(number, "unterminated text");
                // The character after a backslash is taken as it is, so \n gives the letter n and
                // not a line break.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    token.push_back(line[++i]);
                } else if (line[i] == '"') {
                    ++i;
                    break;
                } else {
                    token.push_back(line[i]);
                }
            }
        } else {
            // A semicolon ends a bare word as well as a blank does, so a remark may follow an
            // operand directly. Inside quotes it is ordinary text.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ';')
                token.push_back(line[i++]);
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

} // namespace

// Names are tried first; a token that starts with a digit is then read as the id itself, cut to 16
// bits. Anything else throws, and Assemble adds the line number.
std::uint16_t OperatorId(std::string_view name) {
    for (const OperatorName& op : Operators)
        if (op.name == name)
            return op.id;
    if (!name.empty() && name[0] >= '0' && name[0] <= '9')
        return static_cast<std::uint16_t>(Number(name));
    throw std::invalid_argument("unknown operator: " + std::string(name));
}

// Falls back to digits in the same way, so "const 45 7" makes a node with type code 45 though the
// table has no name for it.
std::uint16_t TypeCode(std::string_view name) {
    for (const TypeName& type : Types)
        if (type.name == name)
            return type.code;
    if (!name.empty() && name[0] >= '0' && name[0] <= '9')
        return static_cast<std::uint16_t>(Number(name));
    throw std::invalid_argument("unknown type: " + std::string(name));
}

Assembled Assemble(std::string_view text) {
    std::vector<Node> nodes;
    std::map<std::string, std::size_t, std::less<>> labels;
    std::vector<std::size_t> labelLines;
    Assembled out;
    bool endOfBlock = true;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t cut = text.find('\n');
        const std::string_view line = text.substr(0, cut);
        // Cuts off the line just read. A last line without a line break leaves the text empty and
        // ends the loop; blank lines are counted too, so reported numbers match the source.
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        ++number;
        const std::vector<std::string> t = Tokens(line, number);
        if (t.empty())
            continue;
        try {
            const std::string& m = t[0];
            const auto need = [&](std::size_t n) {
                if (t.size() != n + 1)
                    Fail(number, m + " takes " + std::to_string(n) + " operand(s)");
            };
            Node node;
            if (m.size() > 1 && m.back() == ':' && t.size() == 1) {
                // A label takes the index of the next node and adds none itself. At the end of the
                // text it therefore names the closing node, or one past the last node after
                // .noend. A repeated label keeps its last position.
                labels[m.substr(0, m.size() - 1)] = nodes.size();
                continue;
            } else if (m == ".noend") {
                // May stand on any line, as the closing node is only added after the whole text is
                // read.
                endOfBlock = false;
                continue;
            } else if (m == "int" || m == "bool" || m == "object" || m == "track" || m == "resource" ||
                       m == "resource2" || m == "sound") {
                need(1);
                node = {Number(t[1]), TypeCode(m), 1, {}};
            } else if (m == "float") {
                need(1);
                node = {FloatBits(t[1]), 34, 1, {}};
            } else if (m == "string") {
                need(1);
                if (t[1].empty() || t[1][0] != '"')
                    Fail(number, "string takes a quoted text");
                // The node refers to its text by byte offset. If "hi" comes first it sits at 0 and
                // takes 3 bytes with its zero, so the next string gets offset 3. Equal texts are
                // stored again each time.
                node = {static_cast<std::uint32_t>(out.data.size()), 38, 1, {}};
                out.data.insert(out.data.end(), t[1].begin() + 1, t[1].end());
                out.data.push_back(0);
            } else if (m == "const") {
                need(2);
                node = {Number(t[2]), TypeCode(t[1]), 1, {}};
            } else if (m == "op") {
                need(1);
                node = {0, OperatorId(t[1]), 2, {}};
            } else if (std::find(std::begin(LabelOperators), std::end(LabelOperators), m) !=
                       std::end(LabelOperators)) {
                need(1);
                node = {0, OperatorId(m), 2, t[1]};
            } else if (m == "lib" || m == "aux") {
                need(1);
                node = {0,
                        static_cast<std::uint16_t>(Number(t[1])),
                        static_cast<std::uint8_t>(m == "lib" ? 3 : 4),
                        {}};
            } else if (m == "local" || m == "local1" || m == "local2" || m == "local3") {
                need(2);
                // The digit at the end of the mnemonic is added to the base code: local gives 5
                // and local2 gives 7. The var family below does the same from 20, so var3 gives
                // 23.
                const auto dims = static_cast<std::uint8_t>(m.size() == 5 ? 0 : m[5] - '0');
                node = {Number(t[2]), TypeCode(t[1]), static_cast<std::uint8_t>(5 + dims), {}};
            } else if (m == "var" || m == "var1" || m == "var2" || m == "var3") {
                need(2);
                const auto dims = static_cast<std::uint8_t>(m.size() == 3 ? 0 : m[3] - '0');
                node = {Number(t[2]), TypeCode(t[1]), static_cast<std::uint8_t>(20 + dims), {}};
            } else if (m == "strref") {
                need(2);
                // The first operand goes into a and the second into b, the reverse of local, var
                // and dims, where the type comes first.
                node = {Number(t[1]), static_cast<std::uint16_t>(Number(t[2])), 24, {}};
            } else if (m == "dims") {
                need(2);
                node = {Number(t[2]), TypeCode(t[1]), 25, {}};
            } else if (m == "anim") {
                need(1);
                node = {0, TypeCode(t[1]), 26, {}};
            } else if (m == "call" || m == "fn") {
                need(1);
                node = {0,
                        static_cast<std::uint16_t>(Number(t[1])),
                        static_cast<std::uint8_t>(m == "call" ? 27 : 28),
                        {}};
            } else if (m == "endargs" || m == "nop" || m == "endfn" || m == "end") {
                need(0);
                // This nop is a node kind of its own with code 17, apart from the operators nop0
                // to nop4.
                node.code = m == "endargs" ? 16 : m == "nop" ? 17 : m == "endfn" ? 29 : 31;
            } else if (m == "node") {
                need(3);
                // Writes a raw node in the order code, b, a: "node 1 33 5" gives the same node as
                // "int 5".
                node = {Number(t[3]),
                        static_cast<std::uint16_t>(Number(t[2])),
                        static_cast<std::uint8_t>(Number(t[1])),
                        {}};
            } else {
                Fail(number, "unknown mnemonic " + m);
            }
            // Holds one line number for each labelled node, in node order, so the encoding pass
            // can name the line of an unknown label.
            if (!node.label.empty())
                labelLines.push_back(number);
            nodes.push_back(std::move(node));
        } catch (const std::invalid_argument& error) {
            // Errors from Fail already carry the line and pass through unchanged; those from
            // Number, OperatorId and TypeCode get it added below.
            if (std::string_view(error.what()).rfind("script line", 0) == 0)
                throw;
            Fail(number, error.what());
        }
    }
    if (endOfBlock)
        nodes.push_back({0, 0, 31, {}});
    ByteWriter w;
    std::size_t labelled = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node& node = nodes[i];
        if (!node.label.empty()) {
            const auto found = labels.find(node.label);
            if (found == labels.end())
                Fail(labelLines[labelled], "unknown label " + node.label);
            ++labelled;
            // Jumps are relative to their own node: from node 5 to a label at node 2 the distance
            // is -3, stored as 0xFFFFFFFD. A node that names its own position gets 0.
            node.a = static_cast<std::uint32_t>(static_cast<std::int32_t>(found->second) -
                                                static_cast<std::int32_t>(i));
        }
        // Field order and the zero byte make up the 8-byte layout that Block's parser reads back,
        // so neither can change alone.
        w.U32(node.a).U16(node.b).U8(0).U8(node.code);
    }
    out.nodes = w.Take();
    return out;
}

// Both sizes count bytes, not nodes: three nodes give a code size of 24. Each size stands directly
// before its bytes.
std::vector<std::uint8_t> Ofc(std::string_view text, std::uint32_t functionId) {
    const Assembled code = Assemble(text);
    return ByteWriter()
        .U32(functionId)
        .U32(static_cast<std::uint32_t>(code.nodes.size()))
        .Bytes(code.nodes)
        .U32(static_cast<std::uint32_t>(code.data.size()))
        .Bytes(code.data)
        .Take();
}

std::unique_ptr<Engine::AI::CodeBlock> Block(std::string_view text, std::uint32_t functionId) {
    auto block = std::make_unique<Engine::AI::CodeBlock>();
    // A failure here means that the encoding and the engine's parser disagree about the layout;
    // errors in the text have already thrown from Assemble.
    if (!Engine::AI::ParseFunctionCode(Ofc(text, functionId), *block))
        throw std::logic_error("assembled code does not read back");
    // Set after parsing, so the block starts with a count of 1 whatever the parser left there.
    block->useCount = 1;
    return block;
}

} // namespace Karnwick::Testing::Script
