// Program text assembled by our D3DAssemble for device tests: the blob, or none (the test failed with the
// assembler's message). The device finds a program by its blob's address, so the blob is kept, not copied.
#pragma once

#include "render/dx9/d3d9/ShaderAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace Karnwick::Testing {

struct BlobRelease {
    void operator()(ID3DBlob* blob) const { blob->Release(); }
};

struct AssembledProgram {
    std::unique_ptr<ID3DBlob, BlobRelease> blob;

    explicit operator bool() const { return blob != nullptr; }
    const DWORD* Words() const { return static_cast<const DWORD*>(blob->GetBufferPointer()); }
};

inline AssembledProgram AssembleForTest(const char* text) {
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    EXPECT_EQ(D3DAssemble(text, std::strlen(text), nullptr, nullptr, nullptr, 0, &code, &errors), S_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    if (errors)
        errors->Release();
    return AssembledProgram{std::unique_ptr<ID3DBlob, BlobRelease>(code)};
}

} // namespace Karnwick::Testing
