/*
 * Turns shader assembly text into a ProgramText of declarations, definitions and instructions, or
 * into a message that names the faulty line. ReadProgramText cuts the text into lines, takes the
 * first that isn't blank as the version and hands each later one to ReadInstruction. That method
 * sends dcl and def lines to their own readers and looks up the rest in the opcode table, while
 * ReadOperand and ReadKind break down the registers. The helpers report bad text by throwing
 * TextFault, which ReadProgramText alone catches, so the first fault ends the reading and no
 * partial program gets out.
 */
#include "render/dx9/d3d9/ProgramText.h"

#include "render/dx9/d3d9/AssemblyText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace Engine::Render::DX9::D3D9 {
namespace {

struct OpcodeName {
    std::string_view name;
    Opcode op;
};

// Names are matched whole and in lower case, after the modifiers are cut off at the first
// underscore, so an entry must hold neither capitals nor an underscore. An instruction that isn't
// listed is refused as unknown.
constexpr OpcodeName OpcodeNames[] = {
    {"nop", Opcode::Nop},       {"mov", Opcode::Mov},           {"add", Opcode::Add},
    {"sub", Opcode::Sub},       {"mul", Opcode::Mul},           {"mad", Opcode::Mad},
    {"dp3", Opcode::Dp3},       {"dp4", Opcode::Dp4},           {"rsq", Opcode::Rsq},
    {"rcp", Opcode::Rcp},       {"min", Opcode::Min},           {"max", Opcode::Max},
    {"slt", Opcode::Slt},       {"sge", Opcode::Sge},           {"exp", Opcode::Exp},
    {"expp", Opcode::Expp},     {"log", Opcode::Log},           {"logp", Opcode::Logp},
    {"lit", Opcode::Lit},       {"dst", Opcode::Dst},           {"frc", Opcode::Frc},
    {"m4x4", Opcode::M4x4},     {"m4x3", Opcode::M4x3},         {"m3x3", Opcode::M3x3},
    {"m3x4", Opcode::M3x4},     {"m3x2", Opcode::M3x2},         {"abs", Opcode::Abs},
    {"nrm", Opcode::Nrm},       {"pow", Opcode::Pow},           {"crs", Opcode::Crs},
    {"sgn", Opcode::Sgn},       {"mova", Opcode::Mova},         {"sincos", Opcode::Sincos},
    {"lrp", Opcode::Lrp},       {"cnd", Opcode::Cnd},           {"cmp", Opcode::Cmp},
    {"dp2add", Opcode::Dp2add}, {"texld", Opcode::Texld},       {"texldp", Opcode::Texldp},
    {"texldb", Opcode::Texldb}, {"texldl", Opcode::Texldl},     {"texkill", Opcode::Texkill},
    {"tex", Opcode::Tex},       {"texcoord", Opcode::Texcoord}, {"texbem", Opcode::Texbem},
    {"texbeml", Opcode::Texbeml}, {"texreg2ar", Opcode::Texreg2ar}, {"texreg2gb", Opcode::Texreg2gb},
    {"texm3x2pad", Opcode::Texm3x2pad}, {"texm3x2tex", Opcode::Texm3x2tex},
    {"texm3x3pad", Opcode::Texm3x3pad}, {"texm3x3tex", Opcode::Texm3x3tex},
    {"texm3x3spec", Opcode::Texm3x3spec}, {"texm3x3vspec", Opcode::Texm3x3vspec},
};

struct UsageName {
    std::string_view name;
    BYTE usage;
};

// ReadDeclaration strips trailing digits before it searches here, so a name that ended in a digit
// would never be found.
constexpr UsageName UsageNames[] = {
    {"position", D3DDECLUSAGE_POSITION}, {"blendweight", D3DDECLUSAGE_BLENDWEIGHT},
    {"blendindices", D3DDECLUSAGE_BLENDINDICES}, {"normal", D3DDECLUSAGE_NORMAL},
    {"psize", D3DDECLUSAGE_PSIZE}, {"texcoord", D3DDECLUSAGE_TEXCOORD},
    {"tangent", D3DDECLUSAGE_TANGENT}, {"binormal", D3DDECLUSAGE_BINORMAL},
    {"tessfactor", D3DDECLUSAGE_TESSFACTOR}, {"positiont", D3DDECLUSAGE_POSITIONT},
    {"color", D3DDECLUSAGE_COLOR}, {"fog", D3DDECLUSAGE_FOG}, {"depth", D3DDECLUSAGE_DEPTH},
    {"sample", D3DDECLUSAGE_SAMPLE},
};

// Carries the reason only; the helpers don't know the line number, which ReadProgramText puts in
// front.
struct TextFault {
    std::string message;
};

// The limit of six digits keeps the value at 999999 or less, within the range of int, so atoi
// can't overflow. Empty text is refused too, which catches a register letter without a number.
int RegisterNumber(std::string_view text) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw TextFault{"register number '" + std::string(text) + "' is not a number"};
    return std::atoi(std::string(text).c_str());
}

// Both spellings give the same index, so .rgba and .xyzw are interchangeable. Only lower case is
// known; ReadOperand lowers the text first.
int ComponentOf(char c) {
    switch (c) {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        throw TextFault{std::string("'") + c + "' is not a component"};
    }
}

// Expects the bare register: ReadOperand has already taken off the sign, the source modifier and
// the mask or swizzle. Sets kind, index and relative, and leaves the other fields of out alone.
void ReadKind(const std::string& operand, Operand& out) {
    const std::size_t bracket = operand.find('[');
    if (bracket != std::string::npos) {
        // Takes what lies between the bracket and the operand's last character, which is expected
        // to be the closing bracket. Spaces go first because the terms below are compared exactly.
        std::string inside = operand.substr(bracket + 1, operand.size() - bracket - 2);
        inside.erase(std::remove_if(inside.begin(), inside.end(), [](unsigned char c) { return std::isspace(c); }),
                     inside.end());
        int base = 0;
        std::size_t at = 0;
        // Walks the terms between plus signs, in either order. For c[a0.x + 12] the term a0.x is
        // passed over and 12 becomes the base; without a number the base stays 0.
        while (at < inside.size()) {
            const std::size_t plus = inside.find('+', at);
            const std::string term = inside.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
            if (term == "al")
                throw TextFault{"loop-relative addressing is not run"};
            if (term != "a0.x" && term != "a0")
                base = RegisterNumber(term);
            at = plus == std::string::npos ? inside.size() : plus + 1;
        }
        // A bracketed operand is always recorded as a constant, and relative tells that the
        // address register is still to be added to index.
        out.kind = RegisterKind::Constant;
        out.index = static_cast<std::uint16_t>(base);
        out.relative = true;
        return;
    }
    struct Named {
        std::string_view name;
        RegisterKind kind;
    };
    static constexpr Named named[] = {{"opos", RegisterKind::Position},   {"ofog", RegisterKind::Fog},
                                      {"opts", RegisterKind::PointSize},  {"odepth", RegisterKind::PixelDepth},
                                      {"al", RegisterKind::Loop},         {"vface", RegisterKind::Face}};
    // These names carry no number, so they must be matched before the split below, where
    // RegisterNumber would refuse them.
    for (const Named& n : named)
        if (operand == n.name) {
            out.kind = n.kind;
            return;
        }
    // Leading letters give the kind and the rest must be the number: ot3 splits into ot and 3.
    std::size_t split = 0;
    while (split < operand.size() && std::isalpha(static_cast<unsigned char>(operand[split])))
        ++split;
    const std::string kind = operand.substr(0, split);
    out.index = static_cast<std::uint16_t>(RegisterNumber(std::string_view(operand).substr(split)));
    struct Prefix {
        std::string_view name;
        RegisterKind kind;
    };
    static constexpr Prefix prefixes[] = {
        {"r", RegisterKind::Temp},         {"v", RegisterKind::Input},        {"c", RegisterKind::Constant},
        {"a", RegisterKind::Address},      {"t", RegisterKind::Texture},      {"s", RegisterKind::Sampler},
        {"i", RegisterKind::IntConstant},  {"b", RegisterKind::BoolConstant}, {"od", RegisterKind::ColourOut},
        {"ot", RegisterKind::TexcoordOut}, {"o", RegisterKind::Output},       {"oc", RegisterKind::PixelColour}};
    // The letters must match a prefix in full, so o, od, ot and oc don't shadow one another and
    // the table's order doesn't matter.
    for (const Prefix& p : prefixes)
        if (kind == p.name) {
            out.kind = p.kind;
            return;
        }
    throw TextFault{"unknown register '" + operand + "'"};
}

// The parts come off from the outside in: sign, then mask or swizzle, then source modifier, until
// only the register is left for ReadKind. The destination flag decides whether the letters after
// the dot become a write mask or a swizzle, and a sign is taken only from a source.
Operand ReadOperand(std::string_view text, bool destination) {
    std::string operand = LowerAssemblyText(TrimAssemblyText(text));
    Operand out;
    if (operand.empty())
        throw TextFault{"missing operand"};
    if (!destination) {
        // The two-character prefix 1- is a complement, not a number and a minus, and excludes a
        // negate on the same operand.
        if (operand.rfind("1-", 0) == 0) {
            out.complement = true;
            operand = operand.substr(2);
        } else if (operand.front() == '-') {
            out.negate = true;
            operand = operand.substr(1);
        }
    }
    std::string letters;
    // A dot with a closing bracket after it belongs to the address, as in c[a0.x+4], and is left
    // for ReadKind. In c[a0.x+4].xyz the last dot follows the bracket, so xyz is split off.
    if (const std::size_t dot = operand.rfind('.'); dot != std::string::npos && operand.find(']', dot) == std::string::npos) {
        letters = operand.substr(dot + 1);
        operand = operand.substr(0, dot);
    }
    // Everything from the first underscore must equal one known modifier, so a chain such as
    // _bias_x2 is refused.
    if (const std::size_t underscore = operand.find('_'); underscore != std::string::npos) {
        const std::string modifier = operand.substr(underscore);
        if (modifier == "_bx2")
            out.signedScale = true;
        else if (modifier == "_bias")
            out.bias = true;
        else if (modifier == "_x2")
            out.doubled = true;
        else if (modifier == "_abs")
            out.absolute = true;
        else
            throw TextFault{"source modifier '" + modifier + "' is not run"};
        operand = operand.substr(0, underscore);
    }
    if (!letters.empty()) {
        if (letters.size() > 4)
            throw TextFault{"mask or swizzle '." + letters + "' is too long"};
        // A mask sets one bit per component, so .xz gives 1 + 4 = 5. A swizzle shorter than four
        // letters repeats its last one: .xy reads x, y, y, y and .w reads w four times. Without
        // letters the defaults of Operand stand.
        if (destination) {
            out.mask = 0;
            for (char c : letters)
                out.mask = static_cast<std::uint8_t>(out.mask | (1u << ComponentOf(c)));
        } else
            for (std::size_t i = 0; i < 4; ++i)
                out.swizzle[i] = static_cast<std::uint8_t>(ComponentOf(letters[std::min(i, letters.size() - 1)]));
    }
    ReadKind(operand, out);
    return out;
}

// Accepts the dotted and the underscored spelling, vs.1.1 as well as vs_1_1, by turning dots into
// underscores first. The length must be exactly six with a digit at both number places, so a
// version with a letter there, such as ps_2_x, yields nullopt.
std::optional<ShaderStage> ReadVersion(std::string version, int& major, int& minor) {
    std::replace(version.begin(), version.end(), '.', '_');
    version = LowerAssemblyText(version);
    if (version.size() != 6 || version[2] != '_' || version[4] != '_' || !std::isdigit(static_cast<unsigned char>(version[3])) ||
        !std::isdigit(static_cast<unsigned char>(version[5])))
        return std::nullopt;
    major = version[3] - '0';
    minor = version[5] - '0';
    if (version.rfind("vs", 0) == 0)
        return ShaderStage::Vertex;
    if (version.rfind("ps", 0) == 0)
        return ShaderStage::Pixel;
    return std::nullopt;
}

// The head holds the usage and its index, as in dcl_texcoord3, and the single operand the
// register. It is read as a destination, so letters after the dot are kept as a mask.
void ReadDeclaration(ProgramText& program, const std::string& head, const std::vector<std::string_view>& operands) {
    if (operands.size() != 1)
        throw TextFault{"a declaration names one register"};
    Declaration declaration;
    declaration.reg = ReadOperand(operands[0], true);
    std::string usage = head.size() > 4 ? head.substr(4) : std::string();
    // Sampler declarations and a plain dcl carry no vertex usage, so the register is recorded with
    // the default usage fields.
    if (head == "dcl_2d" || head == "dcl_cube" || head == "dcl_volume" || usage.empty()) {
        program.declarations.push_back(declaration);
        return;
    }
    std::string digits;
    // Digits are taken from the end and put in front of those already found, which keeps their
    // order: texcoord12 gives usage texcoord and index 12. No digits means index 0.
    while (!usage.empty() && std::isdigit(static_cast<unsigned char>(usage.back()))) {
        digits.insert(digits.begin(), usage.back());
        usage.pop_back();
    }
    const auto found = std::find_if(std::begin(UsageNames), std::end(UsageNames),
                                    [&](const UsageName& u) { return u.name == usage; });
    if (found == std::end(UsageNames))
        throw TextFault{"unknown declaration usage '" + usage + "'"};
    declaration.usage = found->usage;
    declaration.usageIndex = static_cast<BYTE>(digits.empty() ? 0 : std::atoi(digits.c_str()));
    program.declarations.push_back(declaration);
}

// Serves def and defi alike: the values of both are parsed as floats, and the register's kind
// tells them apart afterwards. defb has one value and is handled by ReadInstruction.
void ReadDefinition(ProgramText& program, const std::vector<std::string_view>& operands) {
    if (operands.size() != 5)
        throw TextFault{"a definition takes a register and four values"};
    Definition definition;
    const Operand reg = ReadOperand(operands[0], true);
    definition.kind = reg.kind;
    definition.index = reg.index;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string value(operands[i + 1]);
        definition.values[i] = value == "true" ? 1.0f : value == "false" ? 0.0f : std::strtof(value.c_str(), nullptr);
    }
    program.definitions.push_back(definition);
}

// Adds at most one entry to the program: a declaration, a definition or an instruction. The entry
// is appended only after the whole line has been read, so a fault leaves no half-read one behind.
void ReadInstruction(ProgramText& program, std::string_view line) {
    Instruction instruction;
    // A leading plus marks an instruction paired with the one before it. It may be followed by
    // spaces, which must go before the name is cut at the first space.
    if (!line.empty() && line.front() == '+') {
        instruction.coissue = true;
        line = TrimAssemblyText(line.substr(1));
    }
    const std::size_t space = line.find_first_of(" \t");
    const std::string head = LowerAssemblyText(line.substr(0, space));
    const std::vector<std::string_view> operands =
        SplitAssemblyOperands(space == std::string_view::npos ? std::string_view() : TrimAssemblyText(line.substr(space)));
    // Must come before the modifier loop, which would take the usage after the underscore for an
    // instruction modifier and refuse it.
    if (head.rfind("dcl", 0) == 0) {
        ReadDeclaration(program, head, operands);
        return;
    }
    if (head == "def" || head == "defi" || head == "defb") {
        if (head == "defb") {
            Definition definition;
            // A missing register makes at() throw std::out_of_range, which ReadProgramText reports
            // as a missing operand. A missing value, or any other than true, counts as false.
            const Operand reg = ReadOperand(operands.at(0), true);
            definition.kind = reg.kind;
            definition.index = reg.index;
            definition.values[0] = operands.size() > 1 && LowerAssemblyText(operands[1]) == "true" ? 1.0f : 0.0f;
            program.definitions.push_back(definition);
            return;
        }
        ReadDefinition(program, operands);
        return;
    }
    std::string name = head;
    if (const std::size_t underscore = head.find('_'); underscore != std::string::npos) {
        name = head.substr(0, underscore);
        // Each round takes the text from one underscore up to the next, so add_x4_sat yields _x4
        // and then _sat. The shift is a power of two: 1 doubles, 2 multiplies by four, -1 halves.
        // _pp and _centroid are accepted and change nothing.
        for (std::size_t at = underscore; at < head.size();) {
            const std::size_t next = head.find('_', at + 1);
            const std::string modifier = head.substr(at, next == std::string::npos ? std::string::npos : next - at);
            if (modifier == "_sat")
                instruction.saturate = true;
            else if (modifier == "_x2")
                instruction.shift = 1;
            else if (modifier == "_x4")
                instruction.shift = 2;
            else if (modifier == "_d2")
                instruction.shift = -1;
            else if (modifier != "_pp" && modifier != "_centroid")
                throw TextFault{"instruction modifier '" + modifier + "' is not run"};
            at = next == std::string::npos ? head.size() : next;
        }
    }
    const auto found = std::find_if(std::begin(OpcodeNames), std::end(OpcodeNames),
                                    [&](const OpcodeName& o) { return o.name == name; });
    if (found == std::end(OpcodeNames))
        throw TextFault{"unknown instruction '" + name + "'"};
    instruction.op = found->op;
    // With the destination taken out, five operands leave at most four sources, which bounds the
    // index into sources below.
    if (operands.size() > 5)
        throw TextFault{"too many operands"};
    for (std::size_t i = 0; i < operands.size(); ++i) {
        // The one operand of texkill is read, not written, so its letters are parsed as a swizzle,
        // yet it is stored in the destination field. Code that walks the sources finds none for
        // it.
        const bool destination = i == 0 && instruction.op != Opcode::Texkill;
        const Operand operand = ReadOperand(operands[i], destination);
        if (destination)
            instruction.destination = operand;
        else if (instruction.op == Opcode::Texkill)
            instruction.destination = operand;
        else
            instruction.sources[instruction.sourceCount++] = operand;
    }
    program.instructions.push_back(instruction);
}

// Cuts at whichever marker comes first. If neither occurs, both positions are npos and the whole
// line is kept.
std::string_view WithoutComment(std::string_view line) {
    const std::size_t semicolon = line.find(';');
    const std::size_t slashes = line.find("//");
    return TrimAssemblyText(line.substr(0, std::min(semicolon, slashes)));
}

} // namespace

std::variant<ProgramText, std::string> ReadProgramText(std::string_view text) {
    ProgramText program;
    bool versioned = false;
    std::size_t at = 0;
    unsigned number = 0;
    try {
        // The <= lets text that is empty or ends in a newline give one last empty line, which is
        // skipped. The last real line needs no newline, since end is held to the text's size, and
        // at then moves past it and ends the loop.
        while (at <= text.size()) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            const std::string_view line = WithoutComment(text.substr(at, end - at));
            at = end + 1;
            // Counted before blank and comment lines are skipped, so messages give the line as an
            // editor shows it, from 1.
            ++number;
            if (line.empty())
                continue;
            // The first line with content must be the version; anything else there ends the
            // reading at once, with a message that has no line number.
            if (!versioned) {
                const std::optional<ShaderStage> stage = ReadVersion(std::string(line), program.major, program.minor);
                if (!stage)
                    return std::string("no shader version");
                program.stage = *stage;
                versioned = true;
                continue;
            }
            ReadInstruction(program, line);
        }
    } catch (const TextFault& fault) {
        return "line " + std::to_string(number) + ": " + fault.message;
    } catch (const std::out_of_range&) {
        // Comes from the checked operand access in ReadInstruction, which throws a standard
        // exception and not a TextFault.
        return "line " + std::to_string(number) + ": missing operand";
    }
    // Reached when the text is empty or holds nothing but blank lines and comments.
    if (!versioned)
        return std::string("no shader version");
    return program;
}

} // namespace Engine::Render::DX9::D3D9
