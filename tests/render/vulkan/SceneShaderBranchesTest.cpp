// The scene shaders never branch on push constants or uniform blocks alone. Lavapipe rewrites such
// branches with the values current at a draw and compiles the shader again whenever the pipeline is
// bound or constants are pushed, keeping every copy until the pipeline is destroyed, so the program's
// memory grew by a shader a frame. The check follows each branch condition of the SPIR-V back to what
// it reads: constants, push constants and uniform blocks alone fail it; any stored or per-vertex input
// clears it.
#include "render/vulkan/ShaderWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace Shaders = Engine::Render::Vulkan::Shaders;

namespace {

enum class BranchSource { Constant, Uniform, Varying };

constexpr std::uint32_t SpirvMagic = 0x07230203u;
constexpr std::uint32_t OpTypeFirst = 19, OpTypeLast = 39;
constexpr std::uint32_t OpConstantTrue = 41, OpSpecConstantOp = 52;
constexpr std::uint32_t OpFunctionParameter = 55, OpFunctionCall = 57, OpVariable = 59, OpLoad = 61;
constexpr std::uint32_t OpVectorShuffle = 79, OpCompositeExtract = 81, OpCompositeInsert = 82;
constexpr std::uint32_t OpImageFirst = 86, OpImageLast = 109, OpExtInst = 12;
constexpr std::uint32_t OpPhi = 245, OpBranchConditional = 250, OpSwitch = 251;
constexpr std::uint32_t StorageUniform = 2, StoragePushConstant = 9;

BranchSource Join(BranchSource a, BranchSource b) {
    return static_cast<BranchSource>(std::max(static_cast<int>(a), static_cast<int>(b)));
}

// The values of one module by result id, and the ids its branches decide on.
class BranchTracer {
public:
    explicit BranchTracer(std::span<const std::uint32_t> words) {
        if (words.size() < 5 || words[0] != SpirvMagic) {
            valid_ = false;
            return;
        }
        std::vector<bool> isType(words[3], false);
        for (std::size_t at = 5; at < words.size();) {
            const std::uint32_t count = words[at] >> 16;
            const std::uint32_t opcode = words[at] & 0xFFFFu;
            if (count == 0 || at + count > words.size()) {
                valid_ = false;
                return;
            }
            const std::span<const std::uint32_t> instruction = words.subspan(at, count);
            if (opcode >= OpTypeFirst && opcode <= OpTypeLast && count > 1 && instruction[1] < isType.size())
                isType[instruction[1]] = true;
            else if (opcode == OpBranchConditional || opcode == OpSwitch)
                conditions_.push_back(instruction[1]);
            else if (count > 2 && instruction[1] < isType.size() && isType[instruction[1]])
                values_[instruction[2]] = instruction;
            at += count;
        }
    }

    bool Valid() const { return valid_; }
    const std::vector<std::uint32_t>& Conditions() const { return conditions_; }

    BranchSource SourceOf(std::uint32_t id) {
        if (const auto known = memo_.find(id); known != memo_.end())
            return known->second;
        memo_[id] = BranchSource::Constant; // a loop's phi reaching itself adds nothing
        const BranchSource source = Trace(id);
        memo_[id] = source;
        return source;
    }

private:
    BranchSource Operands(std::span<const std::uint32_t> ids) {
        BranchSource source = BranchSource::Constant;
        for (const std::uint32_t id : ids)
            source = Join(source, SourceOf(id));
        return source;
    }

    BranchSource Trace(std::uint32_t id) {
        const auto found = values_.find(id);
        if (found == values_.end())
            return BranchSource::Constant; // labels and literals
        const std::span<const std::uint32_t> in = found->second;
        const std::uint32_t opcode = in[0] & 0xFFFFu;
        if (opcode >= OpConstantTrue && opcode <= OpSpecConstantOp)
            return BranchSource::Constant;
        if (opcode == OpVariable)
            return in[3] == StoragePushConstant || in[3] == StorageUniform ? BranchSource::Uniform
                                                                           : BranchSource::Varying;
        if (opcode == OpFunctionParameter || opcode == OpFunctionCall || (opcode >= OpImageFirst && opcode <= OpImageLast))
            return BranchSource::Varying;
        if (opcode == OpPhi) {
            BranchSource source = BranchSource::Constant;
            for (std::size_t i = 3; i < in.size(); i += 2)
                source = Join(source, SourceOf(in[i]));
            return source;
        }
        if (opcode == OpLoad)
            return SourceOf(in[3]);
        if (opcode == OpCompositeExtract)
            return SourceOf(in[3]);
        if (opcode == OpCompositeInsert)
            return Operands(in.subspan(3, 2));
        if (opcode == OpVectorShuffle)
            return Operands(in.subspan(3, 2));
        if (opcode == OpExtInst)
            return Operands(in.subspan(5));
        return Operands(in.subspan(3)); // access chains and arithmetic: every operand is an id
    }

    bool valid_ = true;
    std::unordered_map<std::uint32_t, std::span<const std::uint32_t>> values_;
    std::unordered_map<std::uint32_t, BranchSource> memo_;
    std::vector<std::uint32_t> conditions_;
};

// The ids of the branch conditions fed by push constants or uniform blocks alone.
std::vector<std::uint32_t> UniformOnlyBranches(std::span<const std::uint32_t> words) {
    BranchTracer tracer(words);
    EXPECT_TRUE(tracer.Valid());
    std::vector<std::uint32_t> found;
    for (const std::uint32_t condition : tracer.Conditions())
        if (tracer.SourceOf(condition) == BranchSource::Uniform)
            found.push_back(condition);
    return found;
}

std::string Ids(const std::vector<std::uint32_t>& ids) {
    std::string text;
    for (const std::uint32_t id : ids)
        text += " %" + std::to_string(id);
    return text;
}

struct SceneShader {
    const char* name;
    std::span<const std::uint32_t> (*words)();
};

TEST(SceneShaderBranches, NoBranchOfTheSceneShadersDependsOnPushedValuesAlone) {
    const SceneShader shaders[] = {
        {"SceneForward.vert", &Shaders::SceneForwardVert},
        {"SceneForward.frag", &Shaders::SceneForwardFrag},
        {"SceneTangent.vert", &Shaders::SceneTangentVert},
        {"SceneTangent.frag", &Shaders::SceneTangentFrag},
    };
    for (const SceneShader& shader : shaders) {
        const std::vector<std::uint32_t> found = UniformOnlyBranches(shader.words());
        EXPECT_TRUE(found.empty()) << shader.name << " branches on pushed or uniform values alone at" << Ids(found);
    }
}

// The tracer itself: a module that branches on a push constant is caught, one that branches on a
// stored word joined to it is not.
TEST(SceneShaderBranches, TheTracerTellsPushedFromStoredConditions) {
    // Types: %1 uint, %2 pointer-to-push uint, %3 pointer-to-storage uint, %4 bool.
    // %10 push variable, %11 storage variable, %20 = load %10, %21 = load %11, %22 = %20 | %21,
    // %23 = %20 != 0, %24 = %22 != 0; branches on %23 and %24.
    auto word = [](std::uint32_t count, std::uint32_t opcode) { return (count << 16) | opcode; };
    const std::vector<std::uint32_t> module = {
        SpirvMagic, 0x00010600u, 0, 40, 0,
        word(4, 21), 1, 32, 0,           // OpTypeInt %1 32 0
        word(4, 32), 2, 9, 1,            // OpTypePointer %2 PushConstant %1
        word(4, 32), 3, 12, 1,           // OpTypePointer %3 StorageBuffer %1
        word(2, 20), 4,                  // OpTypeBool %4
        word(4, 43), 1, 30, 0,           // OpConstant %30 = 0
        word(4, 59), 2, 10, 9,           // OpVariable %10 PushConstant
        word(4, 59), 3, 11, 12,          // OpVariable %11 StorageBuffer
        word(4, 61), 1, 20, 10,          // OpLoad %20 %10
        word(4, 61), 1, 21, 11,          // OpLoad %21 %11
        word(5, 197), 1, 22, 20, 21,     // OpBitwiseOr %22 %20 %21
        word(5, 171), 4, 23, 20, 30,     // OpINotEqual %23 %20 %30
        word(5, 171), 4, 24, 22, 30,     // OpINotEqual %24 %22 %30
        word(4, OpBranchConditional), 23, 31, 32,
        word(4, OpBranchConditional), 24, 31, 32,
    };
    EXPECT_EQ(UniformOnlyBranches(module), (std::vector<std::uint32_t>{23}));
}

} // namespace
