// Filters over the Direct3D 9 layer's call trace: select the calls of some methods and compare a
// subsequence or the whole selection with expected calls, where any argument or the result may be left
// open.
#pragma once

#include "render/dx9/d3d9/CallRecorder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

using Engine::Render::DX9::D3D9::Method;
using Engine::Render::DX9::D3D9::TraceEntry;

struct AnyArgument {};
inline constexpr AnyArgument AnyArg{};

struct ExpectedCall {
    Method method{};
    std::vector<std::optional<std::uint64_t>> args; // fewer than traced: the rest are open
    std::optional<HRESULT> result;

    // The call with this result (open by default).
    ExpectedCall Returning(HRESULT value) const {
        ExpectedCall copy = *this;
        copy.result = value;
        return copy;
    }
};

template <class T> std::optional<std::uint64_t> ExpectedArg(T value) {
    if constexpr (std::is_same_v<T, AnyArgument>)
        return std::nullopt;
    else
        return Engine::Render::DX9::D3D9::ArgValue(value);
}

template <class... T> ExpectedCall Call(Method method, T... args) {
    return ExpectedCall{method, {ExpectedArg(args)...}, std::nullopt};
}

// The calls of the methods, in their order.
std::vector<TraceEntry> Only(const std::vector<TraceEntry>& trace, std::initializer_list<Method> methods);
bool Matches(const TraceEntry& entry, const ExpectedCall& expected);
// The expected calls appear in this order, other calls between them allowed.
::testing::AssertionResult ContainsInOrder(const std::vector<TraceEntry>& trace,
                                           const std::vector<ExpectedCall>& expected);
// The trace is exactly the expected calls.
::testing::AssertionResult EqualsCalls(const std::vector<TraceEntry>& trace,
                                       const std::vector<ExpectedCall>& expected);
std::string Describe(const std::vector<TraceEntry>& trace);

} // namespace Karnwick::Testing
