// Shader program text through the built-in assembler (even choice) or compiler (odd choice): a program
// gives a blob that decodes to its text, a fault an error text naming a line, and never both.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "render/dx9/d3d9/ShaderAssembler.h"
#include "render/dx9/d3d9/ShaderCompiler.h"

#include <cstring>
#include <string_view>

using Karnwick::Fuzz::Check;

// Picks the assembler or the compiler, then holds both to one contract: exactly one of the two
// blobs comes back, and that one is released here.
KARNWICK_FUZZ_READER(shader_text) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    static constexpr const char* Targets[] = {"vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0"};
    // An empty input may have a null data pointer, so a real byte is passed with length 0.
    static const char empty = 0;
    const void* text = input.data.empty() ? static_cast<const void*>(&empty) : input.data.data();
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // The low bit picks the tool and the next two the target: choice 5 is odd, and 5 / 2 % 4 = 2
    // compiles for ps_2_0. The assembler gets no target.
    const HRESULT result =
        input.choice % 2 == 0
            ? D3DAssemble(text, input.data.size(), "fuzz", nullptr, nullptr, 0, &code, &errors)
            : D3DCompile(text, input.data.size(), "fuzz", nullptr, nullptr, "main",
                         Targets[(input.choice / 2) % 4], 0, 0, &code, &errors);
    if (SUCCEEDED(result)) {
        Check(code && !errors, "a program and no error");
        const auto program = Engine::Render::DX9::D3D9::DecodeProgram(
            {static_cast<const std::uint8_t*>(code->GetBufferPointer()), code->GetBufferSize()});
        Check(program.has_value(), "the blob decodes");
        // Sizes are compared first, so memcmp never runs past the shorter text.
        Check(program->text.size() == input.data.size() &&
                  std::memcmp(program->text.data(), input.data.data(), input.data.size()) == 0,
              "the blob carries the text");
        code->Release();
    } else {
        Check(!code && errors, "an error and no program");
        // The view is built without a length, so it relies on the error text ending in a 0 byte.
        const std::string_view message(static_cast<const char*>(errors->GetBufferPointer()));
        // Searching backwards from position 0 is a prefix test; "fuzz" is the source name passed
        // to both calls above.
        Check(message.rfind("fuzz(", 0) == 0, "the error names the line");
        errors->Release();
    }
    return 0;
}
