/*
 * Accepts shader source after a few textual checks and stores it, untranslated, in a program blob.
 * D3DCompile looks up the target, blanks comments and strings with CodeOnly, and runs the later
 * scans on that copy, which keeps the source's length and line ends so that positions still match.
 * The first check to fail decides the error text: target, zero byte, bracket balance, entry point.
 * Balance comes before DefinesFunction because its walk over the parameters relies on matching
 * parentheses.
 */
#include "render/dx9/d3d9/ShaderCompiler.h"

#include "render/dx9/d3d9/ShaderProgram.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct CompileTarget {
    std::string_view name;
    DWORD version;
};

// Several targets share a version: vs_2_a is stored as 2.0, as are ps_2_a and ps_2_b, so the
// version does not tell them apart from vs_2_0 or ps_2_0.
constexpr CompileTarget CompileTargets[] = {
    {"vs_2_0", D3DVS_VERSION(2, 0)}, {"vs_2_a", D3DVS_VERSION(2, 0)}, {"vs_3_0", D3DVS_VERSION(3, 0)},
    {"ps_2_0", D3DPS_VERSION(2, 0)}, {"ps_2_a", D3DPS_VERSION(2, 0)}, {"ps_2_b", D3DPS_VERSION(2, 0)},
    {"ps_3_0", D3DPS_VERSION(3, 0)},
};

bool IdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The source with comments and string contents blanked (line ends kept), so that scans see code only.
std::string CodeOnly(std::string_view source) {
    std::string code(source);
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code.compare(i, 2, "//") == 0) {
            while (i < code.size() && code[i] != '\n')
                code[i++] = ' ';
        } else if (code.compare(i, 2, "/*") == 0) {
            const std::size_t end = code.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? code.size() : end + 2;
            for (; i < stop; ++i)
                if (code[i] != '\n')
                    code[i] = ' ';
            // Steps back onto the last blanked character, because the outer ++i would otherwise
            // skip the one after the comment.
            --i;
        } else if (code[i] == '"') {
            // The quotes stay and only the contents go. The loop stops on the closing quote, which
            // the outer ++i then passes, so it does not open a new string; a line end stops it
            // too.
            for (++i; i < code.size() && code[i] != '"' && code[i] != '\n'; ++i)
                code[i] = ' ';
        }
    }
    return code;
}

unsigned LineOf(const std::string& code, std::size_t at) {
    unsigned line = 1;
    for (std::size_t i = 0; i < at && i < code.size(); ++i)
        line += code[i] == '\n';
    return line;
}

// Whether "entry(" appears as a whole word followed, after its parameters, by a body.
bool DefinesFunction(const std::string& code, std::string_view entry) {
    for (std::size_t at = code.find(entry); at != std::string::npos; at = code.find(entry, at + 1)) {
        // With both neighbours tested, an entry "main" is not found inside "domain" or "main2".
        if (at > 0 && IdentifierChar(code[at - 1]))
            continue;
        std::size_t next = at + entry.size();
        if (next < code.size() && IdentifierChar(code[next]))
            continue;
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next])))
            ++next;
        if (next >= code.size() || code[next] != '(')
            continue;
        int depth = 0;
        for (; next < code.size(); ++next) {
            depth += code[next] == '(';
            depth -= code[next] == ')';
            if (depth == 0)
                break;
        }
        // Here next stands on the closing parenthesis. Text before the first brace or semicolon,
        // such as ": COLOR0", is passed over; a semicolon first means a call or a prototype, and
        // the search goes on.
        const std::size_t body = code.find_first_of("{;", next);
        if (body != std::string::npos && code[body] == '{')
            return true;
    }
    return false;
}

// The first unbalanced brace or parenthesis: its line and what is wrong; 0 when all balance.
unsigned Unbalanced(const std::string& code, std::string& what) {
    std::string open;
    std::string lines;
    // Grows and shrinks together with open, so its last element is the offset of the innermost
    // bracket still open.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '{' || c == '(') {
            open.push_back(c);
            positions.push_back(i);
        } else if (c == '}' || c == ')') {
            const char wanted = c == '}' ? '{' : '(';
            if (open.empty() || open.back() != wanted) {
                what = std::string("unexpected '") + c + "'";
                return LineOf(code, i);
            }
            open.pop_back();
            positions.pop_back();
        }
    }
    if (!open.empty()) {
        what = std::string("'") + open.back() + "' is never closed";
        return LineOf(code, positions.back());
    }
    return 0;
}

// Reads bindings such as "register(c12)", which gives 12; "register(s0)" is passed over, and -1
// means none was found. Reading stops once the number reaches 100000, so it stays below 1000000
// and cannot overflow.
int HighestRegister(const std::string& code) {
    int highest = -1;
    for (std::size_t at = code.find("register"); at != std::string::npos;
         at = code.find("register", at + 1)) {
        std::size_t i = at + 8;
        while (i < code.size() && (std::isspace(static_cast<unsigned char>(code[i])) || code[i] == '('))
            ++i;
        if (i < code.size() && code[i] == 'c') {
            int number = 0;
            bool digits = false;
            for (++i; i < code.size() && std::isdigit(static_cast<unsigned char>(code[i])) && number < 100000;
                 ++i) {
                number = number * 10 + (code[i] - '0');
                digits = true;
            }
            if (digits && number > highest)
                highest = number;
        }
    }
    return highest;
}

} // namespace

HRESULT D3DCompile(const void* source, std::size_t length, LPCSTR sourceName, const D3D_SHADER_MACRO*,
                   ID3DInclude*, LPCSTR entryPoint, LPCSTR target, UINT, UINT, ID3DBlob** code,
                   ID3DBlob** errors) {
    using namespace Engine::Render::DX9::D3D9;
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    if (!source || !code)
        return E_INVALIDARG;
    const std::string name = sourceName && *sourceName ? sourceName : "memory";
    auto fail = [&](unsigned line, const std::string& message) {
        if (errors)
            *errors = ID3D10Blob::MakeText(name + "(" + std::to_string(line) + "): error: " + message);
        return E_FAIL;
    };
    const CompileTarget* profile = nullptr;
    for (const CompileTarget& candidate : CompileTargets)
        if (target && candidate.name == target)
            profile = &candidate;
    if (!profile)
        return fail(1, std::string("unknown or unsupported target '") + (target ? target : "") + "'");
    const std::string_view text(static_cast<const char*>(source), length);
    if (text.find('\0') != std::string_view::npos)
        return fail(1, "the source holds a zero byte");
    const std::string codeOnly = CodeOnly(text);
    std::string what;
    // LineOf gives at least 1, which leaves 0 free to mean balanced.
    if (const unsigned line = Unbalanced(codeOnly, what))
        return fail(line, what);
    if (!entryPoint || !*entryPoint)
        return fail(1, "no entry point");
    if (!DefinesFunction(codeOnly, entryPoint))
        return fail(1, std::string("'") + entryPoint + "': entrypoint not found");
    ShaderProgram program;
    // Vertex shader versions carry 0xFFFE in their high word, pixel shader versions 0xFFFF.
    program.stage = (profile->version >> 16) == 0xFFFE ? ShaderStage::Vertex : ShaderStage::Pixel;
    program.version = profile->version;
    program.highestConstant = HighestRegister(codeOnly);
    program.compiled = true;
    // The original text is stored, not the blanked copy.
    program.text = std::string(text);
    *code = ID3D10Blob::MakeProgram(EncodeProgram(program));
    return S_OK;
}
