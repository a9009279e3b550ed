// Merged index-range draws: which sets are merged, the kept buffers, and the caster depth-pass state.
#include "render/dx9/merged/MergedIndexDraws.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Engine::Render::DX9::D3D9::Method;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::Only;

// Triangles over vertices [first, first + 3 x count) of a 64-vertex binding.
struct Ranges {
    // The lists own the indices and the ranges only point into them. Moving a Ranges keeps those
    // pointers good, since a moved vector hands over its storage, but a copy still points into the
    // lists of the original.
    std::vector<std::vector<std::uint16_t>> indices;
    std::vector<MergedIndexRange> ranges;
    // Each count makes one range over three vertices of its own, and further triangles repeat
    // those three. {1, 2} gives the lists 0 1 2 and 3 4 5 3 4 5, with spans that start at vertices
    // 0 and 3.
    Ranges(std::initializer_list<std::uint32_t> triangleCounts) {
        std::uint32_t first = 0;
        for (const std::uint32_t n : triangleCounts) {
            std::vector<std::uint16_t>& list = indices.emplace_back();
            for (std::uint32_t k = 0; k < 3 * n; ++k)
                list.push_back(static_cast<std::uint16_t>(first + k % 3));
            first += 3;
        }
        // The addresses are taken in a second pass, once the lists have their final length,
        // because a growing list can move its storage.
        first = 0;
        for (std::size_t i = 0; i < indices.size(); ++i, first += 3)
            ranges.push_back(
                {indices[i].data(), static_cast<std::uint32_t>(indices[i].size() / 3), first, 3});
    }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(ranges.size()); }
};

// Members are set up in the order of their declaration, so the renderer runs before the
// constructor body and is still there when the destructor body unbinds and releases.
struct MergedSetup {
    static Dx9RendererOptions Traced() {
        Dx9RendererOptions options;
        options.trace = true;
        return options;
    }
    MergedSetup() {
        if (context) {
            // A bound stream of 64 vertices for the indexed draws.
            context->device->CreateVertexBuffer(64 * 16, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices,
                                                nullptr);
            context->device->SetStreamSource(0, vertices, 0, 16);
            context->device->SetFVF(D3DFVF_XYZRHW);
        }
        fixture.Layer().Recorder().ClearTrace();
    }
    // The stream is unbound before its buffer is released. Clear is followed by setting the device
    // and the primitive limit again, the same steps as between the cases of the first test.
    ~MergedSetup() {
        if (context) {
            context->device->SetStreamSource(0, nullptr, 0, 0);
            DeviceState::SetIndices(context->device, nullptr);
            context->mergedDraws.Clear();
            context->mergedDraws.device = context->device;
            context->mergedDraws.maxPrimitives = context->caps.MaxPrimitiveCount;
        }
        if (vertices)
            vertices->Release();
    }
    std::size_t Calls(Method method) { return Only(fixture.Layer().Trace(), {method}).size(); }

    Dx9RendererFixture fixture{Traced()};
    vur::render::PcRenderContext* context = fixture.Activate();
    IDirect3DVertexBuffer9* vertices = nullptr;
};

TEST(Dx9MergedIndexDrawsTest, SetsThatDoNotSuitAreDeclined) {
    MergedSetup setup;
    ASSERT_NE(setup.context, nullptr);
    MergedIndexDraws& merged = setup.context->mergedDraws;
    const struct Case {
        const char* name;
        Ranges ranges;
        // Two ranges of one triangle cover vertices 0 to 5, six in all, so a limit of 5 declines
        // them. A limit of 0 declines as well and does not mean unlimited.
        std::uint32_t vertexLimit;
        void (*spoil)(Ranges&);
        int result;
    } cases[] = {
        {"two ranges", Ranges{1, 2}, 64, nullptr, MergedIndexDraws::Drawn},
        {"one range", Ranges{2}, 64, nullptr, MergedIndexDraws::Declined},
        {"a range of 65 triangles", Ranges{1, 65}, 64, nullptr, MergedIndexDraws::Declined},
        {"64 triangles are fine", Ranges{64, 1}, 64, nullptr, MergedIndexDraws::Drawn},
        {"no vertex limit", Ranges{1, 1}, 0, nullptr, MergedIndexDraws::Declined},
        {"a span past the limit", Ranges{1, 1}, 5, nullptr, MergedIndexDraws::Declined},
        {"no indices", Ranges{1, 1}, 64, [](Ranges& r) { r.ranges[1].indices = nullptr; },
         MergedIndexDraws::Declined},
        {"an empty span", Ranges{1, 1}, 64, [](Ranges& r) { r.ranges[1].vertexCount = 0; },
         MergedIndexDraws::Declined},
        {"an index outside its span", Ranges{1, 1}, 64, [](Ranges& r) { r.indices[1][2] = 9; },
         MergedIndexDraws::Declined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ranges ranges = c.ranges;
        // The copied ranges still point into the lists of the const row. Pointing them at the
        // copy's own lists lets an index changed by spoil reach Draw, such as the 9 put into a
        // range that covers vertices 3 to 5.
        for (std::size_t i = 0; i < ranges.ranges.size(); ++i)
            ranges.ranges[i].indices = ranges.ranges[i].indices ? ranges.indices[i].data() : nullptr;
        if (c.spoil)
            c.spoil(ranges);
        setup.fixture.Layer().Recorder().ClearTrace();
        EXPECT_EQ(merged.Draw(ranges.ranges.data(), ranges.Count(), c.vertexLimit), c.result);
        EXPECT_EQ(setup.Calls(Method::DrawIndexedPrimitive), c.result == MergedIndexDraws::Drawn ? 1u : 0u);
        merged.Clear();
        merged.device = setup.context->device;
        merged.maxPrimitives = setup.context->caps.MaxPrimitiveCount;
    }
    Ranges many{64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
                64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
                64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
                64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64};
    for (MergedIndexRange& range : many.ranges)
        range.lowestVertex = 0, range.vertexCount = 3;
    // The size works out as 5,504 x 3 indices x 2 bytes = 33,024 bytes, against 32,768 in 32 KiB.
    EXPECT_EQ(merged.Draw(many.ranges.data(), many.Count(), 64), MergedIndexDraws::Declined)
        << "5,504 triangles are more than 32 KiB of indices";
}

// The Lock calls tell the three draws apart: one for the first copy, none for the repeat, one
// after an index has changed.
TEST(Dx9MergedIndexDrawsTest, ARepeatedSetIsDrawnFromItsBufferAndChangedIndicesRebuildIt) {
    MergedSetup setup;
    ASSERT_NE(setup.context, nullptr);
    MergedIndexDraws& merged = setup.context->mergedDraws;
    Ranges ranges{2, 3, 1};
    ASSERT_EQ(merged.Draw(ranges.ranges.data(), ranges.Count(), 64), MergedIndexDraws::Drawn);
    EXPECT_EQ(setup.Calls(Method::CreateIndexBuffer), 1u);
    EXPECT_EQ(setup.Calls(Method::Lock), 1u);
    const auto draws = Only(setup.fixture.Layer().Trace(), {Method::DrawIndexedPrimitive});
    ASSERT_EQ(draws.size(), 1u);
    // Triangle list, base 0, lowest index 0, 9 vertices, start 0, 6 triangles.
    EXPECT_EQ(draws[0].args.values[2], 0u);
    // Three ranges of three vertices give the 9, and 2 + 3 + 1 triangles give the 6 below.
    EXPECT_EQ(draws[0].args.values[3], 9u);
    EXPECT_EQ(draws[0].args.values[5], 6u);

    setup.fixture.Layer().Recorder().ClearTrace();
    EXPECT_EQ(merged.Draw(ranges.ranges.data(), ranges.Count(), 64), MergedIndexDraws::Drawn);
    EXPECT_EQ(setup.Calls(Method::Lock), 0u) << "the same set is not copied again";

    // The second range covers vertices 3 to 5, so turning its first index from 3 into 4 keeps the
    // set fit to merge. Address, count and span stay the same, so only a comparison of the indices
    // themselves can show that the buffer is out of date.
    ranges.indices[1][0] = 4;
    setup.fixture.Layer().Recorder().ClearTrace();
    EXPECT_EQ(merged.Draw(ranges.ranges.data(), ranges.Count(), 64), MergedIndexDraws::Drawn);
    EXPECT_EQ(setup.Calls(Method::Lock), 1u) << "same key, new indices: rebuilt";
    EXPECT_EQ(setup.Calls(Method::CreateIndexBuffer), 0u) << "in the buffer it had";
    EXPECT_EQ(merged.entries.size(), 1u);
}

// The 65 sets hold equal indices and spans and differ just in where their lists are stored, yet
// each of the first 64 takes an entry of its own. With 64 entries held, a new set is declined
// instead of pushing out an old one.
TEST(Dx9MergedIndexDrawsTest, TheSixtyFifthSetIsDeclinedWhileTheCachedOnesKeepWorking) {
    MergedSetup setup;
    ASSERT_NE(setup.context, nullptr);
    MergedIndexDraws& merged = setup.context->mergedDraws;
    std::vector<Ranges> sets;
    // The sets stay alive together so that no two lists share an address; growth of the outer
    // vector moves them and leaves their lists in place.
    for (int i = 0; i < 65; ++i)
        sets.push_back(Ranges{1, 1});
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(merged.Draw(sets[i].ranges.data(), 2, 64), MergedIndexDraws::Drawn);
    EXPECT_EQ(merged.Draw(sets[64].ranges.data(), 2, 64), MergedIndexDraws::Declined);
    EXPECT_EQ(merged.Draw(sets[3].ranges.data(), 2, 64), MergedIndexDraws::Drawn);
    EXPECT_EQ(merged.entries.size(), 64u);
}

// A failure before the draw ends as Declined, while a failed draw call has a result of its own, so
// a caller can tell the two apart.
TEST(Dx9MergedIndexDrawsTest, FailedDeviceCallsDeclineAndAFailedDrawIsReported) {
    const struct Case {
        const char* name;
        Method failing;
        int result;
    } cases[] = {
        {"buffer creation", Method::CreateIndexBuffer, MergedIndexDraws::Declined},
        {"lock", Method::Lock, MergedIndexDraws::Declined},
        {"unlock", Method::Unlock, MergedIndexDraws::Declined},
        {"the draw", Method::DrawIndexedPrimitive, MergedIndexDraws::DrawFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new setup for each case starts without a kept buffer, which would skip the creation
        // and the lock that have to fail here.
        MergedSetup setup;
        ASSERT_NE(setup.context, nullptr);
        Ranges ranges{1, 1};
        setup.fixture.Layer().Recorder().FailCall(c.failing, 0, E_FAIL);
        EXPECT_EQ(setup.context->mergedDraws.Draw(ranges.ranges.data(), 2, 64), c.result);
        setup.fixture.Layer().Recorder().DisarmAll();
        // The same set is tried again, so a failed attempt must not leave an entry behind that
        // stops the next one.
        EXPECT_EQ(setup.context->mergedDraws.Draw(ranges.ranges.data(), 2, 64), MergedIndexDraws::Drawn)
            << "works again once the device does";
    }
}

// The three values handed in become the alpha test switch, the alpha reference and the cull mode;
// the other expected states do not depend on them.
TEST(Dx9MergedIndexDrawsTest, TheDepthPassStateSetsTheCastersStatesAndStopsAtAFailure) {
    MergedSetup setup;
    ASSERT_NE(setup.context, nullptr);
    IDirect3DDevice9* device = setup.context->device;
    // Blending and fog are on beforehand, so the zeros expected below show that the call turns
    // them off.
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, 1);
    DeviceState::SetRenderState(device, D3DRS_FOGENABLE, 1);
    EXPECT_TRUE(ApplyDepthPassState({1, 0x40, D3DCULL_CW}, device));
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } expected[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},  {D3DRS_ZWRITEENABLE, 1},      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHABLENDENABLE, 0},  {D3DRS_ALPHATESTENABLE, 1},   {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_ALPHAREF, 0x40},       {D3DRS_CULLMODE, D3DCULL_CW}, {D3DRS_FOGENABLE, 0},
        {D3DRS_COLORWRITEENABLE, 0xF}};
    for (const auto& e : expected) {
        // No expected state has this value, so a read that writes nothing back cannot pass.
        DWORD value = 0xDEAD;
        device->GetRenderState(e.state, &value);
        EXPECT_EQ(value, e.value) << "state " << e.state;
    }
    EXPECT_FALSE(ApplyDepthPassState({}, nullptr));

    // The first state that reaches the device fails: the ones after it are not set.
    setup.fixture.Layer().Recorder().FailCall(Method::SetRenderState, 1, E_FAIL);
    EXPECT_FALSE(ApplyDepthPassState({0, 0x40, D3DCULL_NONE}, device));
    setup.fixture.Layer().Recorder().DisarmAll();
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    // The mode of the first call is still there, so D3DCULL_NONE did not take effect after the
    // failure.
    EXPECT_EQ(cull, DWORD{D3DCULL_CW});
    DeviceState::InvalidateAll();
}

} // namespace
