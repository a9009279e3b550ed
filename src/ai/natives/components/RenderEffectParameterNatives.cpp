// The parameters scripts set and read on the selected object's kind-28 render effects: the numbered
// parameter block of the selector record, the palette fade's duration and progress (or a kind-2
// selector's first two values), the extra value, the source object and the matrix. Every row puts the
// selection back to the running pair; an effect without the record a number addresses changes nothing and
// reads 0.
#include "ai/natives/Adapter.h"
#include "ai/natives/components/ComponentNativeRows.h"
#include "ai/natives/components/RenderEffects.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "core/AppState.h"
#include "fx/render_effects/PaletteFade.h"
#include "resources/Handles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using RenderEffects::EffectOf;
using World::Components::FxController;
using World::Components::FxSelectorA;

// The block slot of parameter numbers 0 to 11; number 5 has none.
constexpr std::int32_t NoSlot = -1;
constexpr std::int32_t SlotOfNumber[12] = {24, 25, 0, 1, 26, NoSlot, 3, 5, 6, 7, 4, 2};
constexpr std::uint32_t RatePairKind = 2;

std::int32_t SlotOf(std::int32_t number) {
    return number >= 0 && number < 12 ? SlotOfNumber[number] : NoSlot;
}

float FloatOf(std::uint32_t bits) {
    return AsFloat(bits);
}

// Number 13's value and the value after it: the palette fade's duration and progress, or a kind-2
// selector's first two values. False without either.
bool RatePair(FxController& fx, float*& first, float*& second, std::uint32_t*& firstBits,
              std::uint32_t*& secondBits) {
    if (fx.d) {
        first = &fx.d->duration;
        second = &fx.d->progress;
        return true;
    }
    if (fx.a && fx.a->subKind == RatePairKind) {
        firstBits = &fx.a->values[0];
        secondBits = &fx.a->values[1];
        return true;
    }
    return false;
}

void SetRenderEffectParameter(std::int32_t id, std::int32_t number, AnyArg value, Selected selected) {
    FxController* fx = EffectOf(selected, id);
    if (!fx)
        return;
    std::uint32_t bits = 0;
    std::memcpy(&bits, value.bytes, sizeof bits);
    if (const std::int32_t slot = SlotOf(number); slot != NoSlot) {
        if (fx->a)
            fx->a->parameterBlock[static_cast<std::size_t>(slot)] = bits;
        return;
    }
    float* first = nullptr;
    float* second = nullptr;
    std::uint32_t* firstBits = nullptr;
    std::uint32_t* secondBits = nullptr;
    if (number != 13 || Core::CurrentGame() == 0 || !RatePair(*fx, first, second, firstBits, secondBits))
        return;
    if (first)
        std::memcpy(first, &bits, sizeof bits);
    else
        *firstBits = bits;
}

float GetRenderEffectParameter(std::int32_t id, std::int32_t number, Selected selected) {
    FxController* fx = EffectOf(selected, id);
    if (!fx)
        return 0.0f;
    const bool laterGame = Core::CurrentGame() != 0;
    if (const std::int32_t slot = SlotOf(number); slot != NoSlot)
        return fx->a ? FloatOf(fx->a->parameterBlock[static_cast<std::size_t>(slot)]) : 0.0f;
    if (number == 12) {
        if (!fx->a)
            return 0.0f;
        const float ratio = FloatOf(fx->a->parameterBlock[35]) / FloatOf(fx->a->parameterBlock[24]);
        if (std::isnan(ratio))
            return laterGame ? 1.0f : ratio;
        return std::min(ratio, 1.0f);
    }
    float* first = nullptr;
    float* second = nullptr;
    std::uint32_t* firstBits = nullptr;
    std::uint32_t* secondBits = nullptr;
    if ((number != 13 && number != 14) || !laterGame || !RatePair(*fx, first, second, firstBits, secondBits))
        return 0.0f;
    const float a = first ? *first : FloatOf(*firstBits);
    if (number == 13)
        return a;
    const float ratio = (second ? *second : FloatOf(*secondBits)) / a;
    return a > 0.0f && ratio >= 0.0f && ratio <= 1.0f ? ratio : 1.0f;
}

FxSelectorA* SelectorOf(const Selected& selected, std::int32_t id) {
    FxController* fx = EffectOf(selected, id);
    return fx ? fx->a.get() : nullptr;
}

void SetRenderEffectValue(std::int32_t id, std::int32_t selector, std::int32_t value, Selected selected) {
    if (FxSelectorA* a = selector == 0 ? SelectorOf(selected, id) : nullptr)
        a->extraValue = static_cast<std::uint32_t>(value);
}

// The selector record's source, or the burst's first object when the effect has no selector record.
void SetRenderEffectSource(std::int32_t id, std::int32_t selector, ObjectArg source, Selected selected) {
    FxController* fx = selector == 0 ? EffectOf(selected, id) : nullptr;
    if (!fx)
        return;
    Resource::References::HandlePtr handle =
        source.object ? Resource::References::AcquireByObject(source.object) : nullptr;
    if (fx->a)
        fx->a->source = std::move(handle);
    else if (fx->c)
        fx->c->objects[0] = std::move(handle);
}

void SetRenderEffectMatrix(std::int32_t id, std::int32_t mode, Vec3 row0, Vec3 row1, Vec3 row2, Vec3 row3,
                           Selected selected) {
    FxSelectorA* a = mode == 0 ? SelectorOf(selected, id) : nullptr;
    if (!a)
        return;
    const Vec3 rows[4] = {row0, row1, row2, row3};
    for (int r = 0; r < 4; ++r) {
        a->matrix[4 * r] = rows[r].x;
        a->matrix[4 * r + 1] = rows[r].y;
        a->matrix[4 * r + 2] = rows[r].z;
        a->matrix[4 * r + 3] = 1.0f;
    }
    a->matrixFlags = 0x101;
    if (a->matrixMode == 0)
        a->matrixMode = 1;
}

constexpr NativeRow RenderEffectParameterTable[] = {
    Row<SetRenderEffectParameter, Selection::Reset>(15741),
    Row<SetRenderEffectValue, Selection::Reset>(15742),
    Row<SetRenderEffectSource, Selection::Reset>(15745),
    Row<GetRenderEffectParameter, Selection::Reset>(15761),
    Row<SetRenderEffectMatrix, Selection::Reset>(15762),
};

} // namespace

NativeRows RenderEffectParameterRows() {
    return RenderEffectParameterTable;
}

} // namespace Engine::AI::Natives
