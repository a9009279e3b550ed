/*
 * Checks shader assembly text line by line against the limits of one shader model and stores
 * accepted text unchanged in a program; no instruction is translated here. AssembleProgram strips
 * comments, takes the first non-empty line as the version and hands later ones to an Assembler,
 * which routes each to a declaration, a definition or an instruction. Operands that name registers
 * go through ParseRegister, Split and CheckNumber, and CheckNumber also records the highest
 * constant. Faults travel as LineError up to AssembleProgram, which adds name and line and stops
 * at the first. D3DAssemble turns the outcome into blobs and an HRESULT.
 */
#include "render/dx9/d3d9/ShaderAssembler.h"

#include "render/dx9/d3d9/AssemblyText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

namespace Engine::Render::DX9::D3D9 {
namespace {

// The value of each enumerator is its bit position in Opcode::models, so Vs11 is bit 0 and Ps20 is
// bit 4. A new model needs a case in LimitsOf, a spelling in ParseVersion and a place in the masks
// below.
enum class Model { Vs11, Vs20, Vs30, Ps11, Ps20 };

// Counts are exclusive limits: 12 temps allow r0 to r11, and 0 refuses every number of that kind.
// LimitsOf fills the fields by position, so a change of order here must be made in its rows too.
struct ModelLimits {
    ShaderStage stage;
    DWORD version;
    int temps, inputs, constants, textures, samplers, colours, texcoordOutputs, outputs, colourOutputs;
    bool flowRegisters; // i, b, aL
};

ModelLimits LimitsOf(Model model) {
    switch (model) {
    case Model::Vs11:
        return {ShaderStage::Vertex, D3DVS_VERSION(1, 1), 12, 16, 256, 0, 0, 2, 8, 0, 0, false};
    case Model::Vs20:
        return {ShaderStage::Vertex, D3DVS_VERSION(2, 0), 12, 16, 256, 0, 0, 2, 8, 0, 0, true};
    case Model::Vs30:
        return {ShaderStage::Vertex, D3DVS_VERSION(3, 0), 32, 16, 256, 0, 4, 0, 0, 12, 0, true};
    case Model::Ps11:
        return {ShaderStage::Pixel, D3DPS_VERSION(1, 1), 2, 2, 8, 4, 0, 0, 0, 0, 0, false};
    case Model::Ps20:
        return {ShaderStage::Pixel, D3DPS_VERSION(2, 0), 12, 2, 32, 8, 16, 0, 0, 0, 4, true};
    }
    return {};
}

// Dots become underscores and letters lower case before the comparison, so "ps.1.1" and "PS_1_1"
// both match. The whole line must match; trailing words give nullopt.
std::optional<Model> ParseVersion(std::string version) {
    std::replace(version.begin(), version.end(), '.', '_');
    std::transform(version.begin(), version.end(), version.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (version == "vs_1_1")
        return Model::Vs11;
    if (version == "vs_2_0")
        return Model::Vs20;
    if (version == "vs_3_0")
        return Model::Vs30;
    if (version == "ps_1_1")
        return Model::Ps11;
    if (version == "ps_2_0")
        return Model::Ps20;
    return std::nullopt;
}

// One row for each instruction name without modifiers. Both operand bounds are inclusive; sincos,
// with 2 to 4, is the row where they differ.
struct Opcode {
    std::string_view name;
    int minOperands;
    int maxOperands;
    unsigned models; // bit per Model
};

// Gives 1, 2, 4, 8 and 16 for the models in order, so Vs is 7, Vs2 is 6 and All is 31.
constexpr unsigned Bit(Model m) {
    return 1u << static_cast<unsigned>(m);
}
constexpr unsigned Vs = Bit(Model::Vs11) | Bit(Model::Vs20) | Bit(Model::Vs30);
constexpr unsigned Vs2 = Bit(Model::Vs20) | Bit(Model::Vs30);
constexpr unsigned Ps1 = Bit(Model::Ps11);
constexpr unsigned Ps2 = Bit(Model::Ps20);
constexpr unsigned All = Vs | Ps1 | Ps2;

constexpr Opcode Opcodes[] = {
    {"nop", 0, 0, All},
    {"mov", 2, 2, All},
    {"add", 3, 3, All},
    {"sub", 3, 3, All},
    {"mul", 3, 3, All},
    {"mad", 4, 4, All},
    {"dp3", 3, 3, All},
    {"dp4", 3, 3, Vs | Ps2},
    {"rsq", 2, 2, Vs | Ps2},
    {"rcp", 2, 2, Vs | Ps2},
    {"min", 3, 3, Vs | Ps2},
    {"max", 3, 3, Vs | Ps2},
    {"slt", 3, 3, Vs},
    {"sge", 3, 3, Vs},
    {"exp", 2, 2, Vs | Ps2},
    {"expp", 2, 2, Vs},
    {"log", 2, 2, Vs | Ps2},
    {"logp", 2, 2, Vs},
    {"lit", 2, 2, Vs},
    {"dst", 3, 3, Vs},
    {"frc", 2, 2, Vs | Ps2},
    {"m4x4", 3, 3, Vs | Ps2},
    {"m4x3", 3, 3, Vs | Ps2},
    {"m3x3", 3, 3, Vs | Ps2},
    {"m3x4", 3, 3, Vs | Ps2},
    {"m3x2", 3, 3, Vs | Ps2},
    {"abs", 2, 2, Vs2 | Ps2},
    {"nrm", 2, 2, Vs2 | Ps2},
    {"pow", 3, 3, Vs2 | Ps2},
    {"crs", 3, 3, Vs2 | Ps2},
    {"sgn", 4, 4, Vs2},
    {"mova", 2, 2, Vs2},
    {"sincos", 2, 4, Vs2 | Ps2},
    {"lrp", 4, 4, Vs2 | Ps1 | Ps2},
    {"cnd", 4, 4, Ps1},
    {"cmp", 4, 4, Ps2},
    {"dp2add", 4, 4, Ps2},
    {"texld", 3, 3, Ps2},
    {"texldp", 3, 3, Ps2},
    {"texldb", 3, 3, Ps2},
    {"texldl", 3, 3, Bit(Model::Vs30)},
    {"texkill", 1, 1, Ps1 | Ps2},
    {"tex", 1, 1, Ps1},
    {"texcoord", 1, 1, Ps1},
    {"texbem", 2, 2, Ps1},
    {"texbeml", 2, 2, Ps1},
    {"texreg2ar", 2, 2, Ps1},
    {"texreg2gb", 2, 2, Ps1},
    {"texm3x2pad", 2, 2, Ps1},
    {"texm3x2tex", 2, 2, Ps1},
    {"texm3x3pad", 2, 2, Ps1},
    {"texm3x3tex", 2, 2, Ps1},
    {"texm3x3spec", 3, 3, Ps1},
    {"texm3x3vspec", 2, 2, Ps1},
};

// Names stand without an index, because Declaration strips trailing digits before it searches:
// "texcoord3" is found as "texcoord".
constexpr std::string_view Usages[] = {"position", "blendweight", "blendindices", "normal",     "psize",
                                       "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                       "color",    "fog",         "depth",        "sample"};

// Carries only the message, since the code that throws does not know the line number;
// AssembleProgram catches it by this type and adds the position.
class LineError {
public:
    explicit LineError(std::string message) : message(std::move(message)) {}
    std::string message;
};

bool Digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// At most six digits are accepted, so the largest result is 999999 and atoi cannot overflow an
// int. An empty text also throws, which refuses a register written without its number, such as
// "r".
int Number(std::string_view text) {
    if (!Digits(text) || text.size() > 6)
        throw LineError("register number '" + std::string(text) + "' is not a number");
    return std::atoi(std::string(text).c_str());
}

// Holds the state of one program: the model, fixed at construction, and the highest constant,
// which grows from line to line. Each program needs its own instance, and HighestConstant is
// complete only after the last line.
class Assembler {
public:
    Assembler(Model model) : model_(model), limits_(LimitsOf(model)) {}

    void Line(std::string_view line) {
        bool coissue = false;
        if (!line.empty() && line.front() == '+') {
            if (model_ != Model::Ps11)
                throw LineError("co-issue '+' exists only in ps.1.1");
            coissue = true;
            line = TrimAssemblyText(line.substr(1));
        }
        (void)coissue;
        const std::size_t space = line.find_first_of(" \t");
        // Only the first word is lower-cased here. ParseRegister does the same for register
        // operands, while the values of a definition keep their case.
        const std::string head = LowerAssemblyText(line.substr(0, space));
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view() : TrimAssemblyText(line.substr(space));
        const std::vector<std::string_view> operands = SplitAssemblyOperands(rest);
        // Declarations and definitions must be picked out before Instruction, which would refuse
        // them as unknown because they have no row in Opcodes.
        if (head == "dcl" || head.rfind("dcl_", 0) == 0)
            return Declaration(head, operands);
        if (head == "def")
            return Define(operands, 4);
        if (head == "defi" || head == "defb") {
            if (!limits_.flowRegisters)
                throw LineError("'" + head + "' does not exist in this shader model");
            return Define(operands, head == "defi" ? 4 : 1);
        }
        Instruction(head, operands);
    }

    // Stays -1 until a constant register is named, which keeps "none" apart from c0.
    int HighestConstant() const { return highestConstant_; }

private:
    void Declaration(const std::string& head, const std::vector<std::string_view>& operands) {
        if (model_ == Model::Ps11)
            throw LineError("ps.1.1 has no declarations");
        if (operands.size() != 1)
            throw LineError("a declaration names one register");
        const std::string usage = head.size() > 4 ? head.substr(4) : std::string();
        const Register reg = ParseRegister(operands[0], true);
        // Sampler types leave before the usage test because 2d, cube and volume are not in Usages.
        // ParseRegister has already refused a sampler number that the model lacks.
        if (head == "dcl_2d" || head == "dcl_cube" || head == "dcl_volume") {
            if (reg.kind != "s")
                throw LineError("a sampler declaration names a sampler register");
            return;
        }
        if (!usage.empty()) {
            std::string name = usage;
            while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
                name.pop_back();
            if (std::find(std::begin(Usages), std::end(Usages), name) == std::end(Usages))
                throw LineError("unknown declaration usage '" + usage + "'");
        }
        // Pixel programs may declare t registers as inputs, and vs_3_0 may declare its o registers
        // as outputs. In a vertex program a t register does not get this far, since its texture
        // count is 0.
        const bool input = reg.kind == "v" || (limits_.stage == ShaderStage::Pixel && reg.kind == "t");
        const bool output = model_ == Model::Vs30 && reg.kind == "o";
        if (!input && !output)
            throw LineError("declarations name input registers");
        if (limits_.stage == ShaderStage::Vertex && !output && usage.empty())
            throw LineError("a vertex input declaration needs a usage");
    }

    // The second parameter counts the literals after the register: 4 for def and defi, 1 for defb.
    // Parsing the register also feeds highestConstant_, so a c register that is defined but not
    // read still raises it.
    void Define(const std::vector<std::string_view>& operands, std::size_t values) {
        if (operands.size() != values + 1)
            throw LineError("a definition takes a register and " + std::to_string(values) + " values");
        const Register reg = ParseRegister(operands[0], true);
        if (reg.kind != "c" && reg.kind != "i" && reg.kind != "b")
            throw LineError("definitions name constant registers");
        for (std::size_t i = 1; i < operands.size(); ++i) {
            const std::string value(operands[i]);
            // strtod leaves end at the first character it cannot use, so a number must span the
            // whole operand: "1.5x" stops at the x and is refused. The test for an empty value is
            // needed because end would then point at the terminator and look like success.
            char* end = nullptr;
            std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0') {
                if (value != "true" && value != "false")
                    throw LineError("'" + value + "' is not a number");
            }
        }
    }

    // Splits the head at its first underscore, so "add_x2_sat" looks up "add" and keeps "_x2_sat"
    // as modifiers. The order of the tests decides which error a line reports: name, model,
    // modifiers, operand count, then the operands from left to right.
    void Instruction(const std::string& head, const std::vector<std::string_view>& operands) {
        std::string name = head;
        std::string modifiers;
        if (const std::size_t underscore = head.find('_'); underscore != std::string::npos) {
            name = head.substr(0, underscore);
            modifiers = head.substr(underscore);
        }
        const Opcode* opcode = nullptr;
        for (const Opcode& candidate : Opcodes)
            if (candidate.name == name)
                opcode = &candidate;
        if (!opcode)
            throw LineError("unknown instruction '" + head + "'");
        if (!(opcode->models & Bit(model_)))
            throw LineError("'" + name + "' does not exist in this shader model");
        // Each piece keeps its leading underscore: "_x2_sat" gives "_x2" from 0 to 3, then "_sat"
        // from 3 to the end. The search starts at at + 1 because it would otherwise find the
        // current underscore and cut an empty piece.
        for (std::size_t at = 0; at < modifiers.size();) {
            const std::size_t next = modifiers.find('_', at + 1);
            const std::string modifier =
                modifiers.substr(at, next == std::string::npos ? std::string::npos : next - at);
            static const std::set<std::string> ps1 = {"_sat", "_x2", "_x4", "_d2"};
            static const std::set<std::string> ps2 = {"_sat", "_pp", "_centroid"};
            static const std::set<std::string> vs = {"_sat"};
            const auto& allowed =
                model_ == Model::Ps11 ? ps1 : (limits_.stage == ShaderStage::Pixel ? ps2 : vs);
            // vs_1_1 shares the vertex set with the later models, so _sat has to be excluded for
            // it separately.
            if (!allowed.contains(modifier) || (modifier == "_sat" && model_ == Model::Vs11))
                throw LineError("modifier '" + modifier + "' is not allowed here");
            at = next == std::string::npos ? modifiers.size() : next;
        }
        const int count = static_cast<int>(operands.size());
        if (count < opcode->minOperands || count > opcode->maxOperands)
            throw LineError("'" + name + "' takes " + std::to_string(opcode->minOperands) +
                            " operands, not " + std::to_string(count));
        // In "m4x3 r0, v0, c10" the constant at index 2 is the first of three rows, so the highest
        // constant becomes at least 10 + 3 - 1 = 12.
        for (int i = 0; i < count; ++i) {
            // Operand 0 is parsed as a destination, which rules out negation and source modifiers
            // and demands an ordered mask. texkill skips CheckDestination, so in ps_2_0 it can
            // name a t register, which is not writable there.
            const Register reg = ParseRegister(operands[static_cast<std::size_t>(i)], i == 0);
            if (i == 0 && name != "texkill")
                CheckDestination(reg);
            // A matrix instruction reads as many consecutive constants as its matrix has rows.
            if (i == 2 && reg.kind == "c" && name.size() == 4 && name[0] == 'm' && name[2] == 'x')
                highestConstant_ = std::max(highestConstant_, reg.number + (name[3] - '0') - 1);
        }
    }

    // Names without a number, such as opos, keep number 0, so CheckNumber can treat them as kinds
    // with a limit of 1.
    struct Register {
        std::string kind;
        int number = 0;
    };

    // Looks at the kind only, as the number has already passed CheckNumber. The t registers are in
    // the pixel set for ps_1_1 and are refused again for ps_2_0.
    void CheckDestination(const Register& reg) {
        static const std::set<std::string> vertexOutputs = {"r",  "a",    "opos", "od",
                                                            "ot", "ofog", "opts", "o"};
        static const std::set<std::string> pixelOutputs = {"r", "t", "oc", "odepth"};
        const auto& allowed = limits_.stage == ShaderStage::Vertex ? vertexOutputs : pixelOutputs;
        if (!allowed.contains(reg.kind) || (reg.kind == "t" && model_ != Model::Ps11))
            throw LineError("register '" + reg.kind + std::to_string(reg.number) + "' cannot be written");
    }

    // One operand: an optional negation or complement, the register, an optional source modifier and an
    // optional mask or swizzle.
    Register ParseRegister(std::string_view text, bool destination) {
        std::string operand = LowerAssemblyText(TrimAssemblyText(text));
        if (operand.empty())
            throw LineError("missing operand");
        // The complement is recognised only in ps_1_1. Elsewhere "1-r0" keeps its prefix and fails
        // in Split, where the kind comes out empty and "1-r0" is not a number.
        if (!destination) {
            if (operand.rfind("1-", 0) == 0 && model_ == Model::Ps11)
                operand = operand.substr(2);
            else if (operand.front() == '-')
                operand = operand.substr(1);
        }
        std::string swizzle;
        // The last dot starts a mask or swizzle only if no ']' follows it. In "c[a0.x+47]" the dot
        // belongs to the address register; in "c[a0.x+47].xyz" the last one yields "xyz".
        if (const std::size_t dot = operand.rfind('.');
            dot != std::string::npos && operand.find(']', dot) == std::string::npos) {
            swizzle = operand.substr(dot + 1);
            operand = operand.substr(0, dot);
        }
        // The swizzle must be off by now: "r0_bx2.a" has become "r0_bx2", so the modifier compares
        // as exactly "_bx2".
        if (const std::size_t underscore = operand.find('_'); underscore != std::string::npos) {
            const std::string modifier = operand.substr(underscore);
            static const std::set<std::string> sourceModifiers = {"_bx2", "_bias", "_x2", "_dz",
                                                                  "_dw",  "_db",   "_da", "_abs"};
            // _abs is accepted in vs_3_0 alone, the other source modifiers in ps_1_1 alone, and a
            // destination takes none.
            if (destination || !sourceModifiers.contains(modifier) ||
                (modifier == "_abs" && model_ != Model::Vs30) ||
                (modifier != "_abs" && model_ != Model::Ps11))
                throw LineError("modifier '" + modifier + "' is not allowed here");
            operand = operand.substr(0, underscore);
        }
        CheckSwizzle(swizzle, destination);
        Register reg = Split(operand);
        CheckNumber(reg);
        return reg;
    }

    // The first letter picks the alphabet, so "xyz" and "rgb" pass but "xg" fails. Sources may
    // repeat or reorder components, while a write mask must rise: "xz" has indices 0 and 2 and
    // passes, "zx" and "xx" fail.
    void CheckSwizzle(const std::string& swizzle, bool destination) {
        if (swizzle.empty())
            return;
        if (swizzle.size() > 4)
            throw LineError("mask or swizzle '." + swizzle + "' is too long");
        const std::string_view xyzw = "xyzw";
        const std::string_view rgba = "rgba";
        const std::string_view set = xyzw.find(swizzle[0]) != std::string_view::npos ? xyzw : rgba;
        int last = -1;
        for (char c : swizzle) {
            const std::size_t index = set.find(c);
            if (index == std::string_view::npos)
                throw LineError("mask or swizzle '." + swizzle + "' has a letter that is not a component");
            if (destination && static_cast<int>(index) <= last)
                throw LineError("write mask '." + swizzle + "' is not in component order");
            last = static_cast<int>(index);
        }
    }

    Register Split(const std::string& operand) {
        Register reg;
        const std::size_t bracket = operand.find('[');
        if (bracket != std::string::npos) {
            // c[a0.x + 47], c[47 + a0.x], c[aL + 2]
            if (operand.back() != ']' || operand.substr(0, bracket) != "c" ||
                limits_.stage != ShaderStage::Vertex)
                throw LineError("relative addressing is only c[a0.x + n] in vertex programs");
            // Takes what stands between the brackets: "c[a0.x+47]" has 10 characters with the
            // bracket at 1, so 10 - 1 - 2 = 7 are kept, "a0.x+47".
            std::string inside = operand.substr(bracket + 1, operand.size() - bracket - 2);
            inside.erase(
                std::remove_if(inside.begin(), inside.end(), [](unsigned char c) { return std::isspace(c); }),
                inside.end());
            int base = 0;
            bool address = false;
            std::size_t at = 0;
            // Terms may stand in either order: "a0.x+47" and "47+a0.x" both give base 47, and
            // "a0.x" alone gives 0. Where the model has no flow registers, aL falls through to
            // Number and throws.
            while (at < inside.size()) {
                std::size_t plus = inside.find('+', at);
                const std::string term =
                    inside.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
                if (term == "a0.x" || term == "a0" || (term == "al" && limits_.flowRegisters))
                    address = true;
                else
                    base = Number(term);
                at = plus == std::string::npos ? inside.size() : plus + 1;
            }
            if (!address)
                throw LineError("relative addressing needs an address register");
            reg.kind = "c";
            // Only the fixed part is known here, so c[a0.x+47] is checked and counted as c47,
            // whatever the address register holds at run time.
            reg.number = base;
            return reg;
        }
        static constexpr std::array<std::string_view, 6> named = {"opos",   "ofog", "opts",
                                                                  "odepth", "al",   "vface"};
        // These names are compared whole because they carry no number, and Number would refuse the
        // empty rest.
        for (std::string_view name : named)
            if (operand == name) {
                reg.kind = operand;
                return reg;
            }
        // Letters form the kind and the rest the number, so "od1" gives "od" and 1.
        std::size_t split = 0;
        while (split < operand.size() && std::isalpha(static_cast<unsigned char>(operand[split])))
            ++split;
        reg.kind = operand.substr(0, split);
        reg.number = Number(std::string_view(operand).substr(split));
        return reg;
    }

    // A limit of -1 marks a kind the model does not have, which is a different error from a number
    // at or above the limit. In vs_2_0, r11 passes and r12 is refused. vs_3_0 writes through
    // numbered o registers, so opos, od and ot are closed to it.
    void CheckNumber(const Register& reg) {
        const ModelLimits& l = limits_;
        const bool vertex = l.stage == ShaderStage::Vertex;
        int limit = -1;
        if (reg.kind == "r")
            limit = l.temps;
        else if (reg.kind == "v")
            limit = l.inputs;
        else if (reg.kind == "c")
            limit = l.constants;
        else if (reg.kind == "t")
            limit = l.textures;
        else if (reg.kind == "s")
            limit = l.samplers;
        else if (reg.kind == "a" && vertex)
            limit = 1;
        else if ((reg.kind == "i" || reg.kind == "b") && l.flowRegisters)
            limit = 16;
        else if (reg.kind == "od" && vertex && model_ != Model::Vs30)
            limit = l.colours;
        else if (reg.kind == "ot" && vertex && model_ != Model::Vs30)
            limit = l.texcoordOutputs;
        else if (reg.kind == "o" && model_ == Model::Vs30)
            limit = l.outputs;
        else if (reg.kind == "oc" && model_ == Model::Ps20)
            limit = l.colourOutputs;
        else if ((reg.kind == "opos" || reg.kind == "ofog" || reg.kind == "opts") && vertex &&
                 model_ != Model::Vs30)
            limit = 1;
        else if ((reg.kind == "odepth" && model_ == Model::Ps20) || (reg.kind == "al" && l.flowRegisters))
            limit = 1;
        if (limit < 0)
            throw LineError("register kind '" + reg.kind + "' does not exist in this shader model");
        if (reg.number >= limit)
            throw LineError("register '" + reg.kind + std::to_string(reg.number) +
                            "' is beyond the model's " + std::to_string(limit));
        if (reg.kind == "c")
            highestConstant_ = std::max(highestConstant_, reg.number);
    }

    Model model_;
    ModelLimits limits_;
    int highestConstant_ = -1;
};

// find gives npos when a mark is absent, and npos is the largest value, so min picks the earlier
// mark or keeps the whole line.
std::string_view StripComment(std::string_view line) {
    const std::size_t semicolon = line.find(';');
    const std::size_t slashes = line.find("//");
    return TrimAssemblyText(line.substr(0, std::min(semicolon, slashes)));
}

} // namespace

std::variant<ShaderProgram, AssemblyError> AssembleProgram(std::string_view text,
                                                           std::string_view sourceName) {
    const std::string name = sourceName.empty() ? std::string("memory") : std::string(sourceName);
    auto error = [&](unsigned line, const std::string& message) {
        return AssemblyError{line, name + "(" + std::to_string(line) + "): error: " + message};
    };
    // Stays empty until the version line has been read, so it also tells the loop which kind of
    // line to expect. Blank and comment lines are skipped but still counted.
    std::optional<Assembler> assembler;
    ShaderProgram program;
    unsigned number = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = StripComment(text.substr(at, end - at));
        ++number;
        at = end + 1;
        if (line.empty())
            continue;
        if (line.find('\0') != std::string_view::npos)
            return error(number, "the text holds a zero byte");
        if (!assembler) {
            const std::optional<Model> model = ParseVersion(std::string(line));
            if (!model)
                return error(number, "the first instruction must be a supported shader version, not '" +
                                         std::string(line.substr(0, 32)) + "'");
            assembler.emplace(*model);
            program.stage = LimitsOf(*model).stage;
            program.version = LimitsOf(*model).version;
            continue;
        }
        try {
            assembler->Line(line);
        } catch (const LineError& failure) {
            return error(number, failure.message);
        }
    }
    if (!assembler)
        return error(number, "no shader version");
    program.highestConstant = assembler->HighestConstant();
    // The whole source is kept, comments included.
    program.text = std::string(text);
    return program;
}

} // namespace Engine::Render::DX9::D3D9

HRESULT D3DAssemble(const void* source, std::size_t length, LPCSTR sourceName,
                    const D3D_SHADER_MACRO* defines, ID3DInclude* include, UINT, ID3DBlob** code,
                    ID3DBlob** errors) {
    using namespace Engine::Render::DX9::D3D9;
    // Both outputs are cleared before the arguments are checked, so a caller finds null in them
    // after a refusal. Bad arguments give no error text; assembly faults do.
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    if (!source || !code || defines || include)
        return E_INVALIDARG;
    const std::string_view text(static_cast<const char*>(source), length);
    auto result = AssembleProgram(text, sourceName ? sourceName : "");
    if (auto* failure = std::get_if<AssemblyError>(&result)) {
        if (errors)
            *errors = ID3D10Blob::MakeText(failure->message);
        return E_FAIL;
    }
    *code = ID3D10Blob::MakeProgram(EncodeProgram(std::get<ShaderProgram>(result)));
    return S_OK;
}
