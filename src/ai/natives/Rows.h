// The rows of each native domain (ai/natives/NativeRow.h), walked in this order by the registration.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

// Game-independent rows that the machine's once-per-process set-up registers: the shared stubs and the
// member-access operators.
NativeRows EarlyStubRows();
NativeRows MemberAccessRows();

// The rows the running game registers at engine set-up.
NativeRows StubRows();
NativeRows FlowRows();
NativeRows VectorRows();
NativeRows GeometryRows();
NativeRows BitRows();
NativeRows DebugRows();
NativeRows StringRows();
NativeRows MathRows();
NativeRows ObjectBuiltinRows();
NativeRows PropertyAccessorRows();
NativeRows DynamicsRows();
NativeRows OptionFlagRows();

// Every domain's rows in registration order: the early ones, then the running game's (the select,
// property, math, world session, dynamics, flow, vector, bit, debug and string natives, the saves, and the
// model-instance and segment-chain natives of the components).
struct RowDomain {
    const char* name;
    NativeRows (*rows)();
    bool early;
};
std::span<const RowDomain> RowDomains();

} // namespace Engine::AI::Natives
