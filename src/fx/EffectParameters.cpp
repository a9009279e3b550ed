/*
 * Maps numbered parameters onto the fields of an effect controller, for reading and writing.
 * Floats and colours have fixed places, but values A and B live in different places depending on
 * the mode word, so their access goes through ValueA, ValueB and the matching store functions. The
 * mode must therefore be set before A and B are stored directly.
 */
#include "fx/EffectParameters.h"

#include "world/components/payloads/EffectPayloads.h"

#include <bit>

namespace Engine::FX::EffectParameters {
namespace {

enum Word : int { Mode = 0, GeneralA = 1, GeneralB = 2, WanderClock = 3, StrandCount = 4 };

// Where each numbered float parameter lives; null for the three packed colours.
float* FloatSlot(Parameters& p, std::uint32_t number) {
    // The numbers do not follow the storage order: 6 to 9 land in noise[2] to noise[5], and 11 and
    // 12 in noise[6] and noise[7], because 10 is the base alpha.
    switch (number) {
    case 0:
        return &p.shape[0];
    case 3:
        return &p.shape[1];
    case 4:
        return &p.shape[2];
    case 1:
        return &p.noise[0];
    case 2:
        return &p.noise[1];
    case 6:
    case 7:
    case 8:
    case 9:
        return &p.noise[number - 4];
    case 11:
    case 12:
        return &p.noise[number - 5];
    case 5:
        return &p.widthNoiseFrequency;
    case 10:
        return &p.baseAlpha;
    default:
        return nullptr;
    }
}

void StoreValueA(Parameters& p, std::uint32_t value) {
    p.parameters[p.parameters[Mode] == WanderingMode ? WanderClock : GeneralA] = value;
}

void StoreValueB(Parameters& p, std::uint32_t value) {
    switch (p.parameters[Mode]) {
    case WanderingMode:
        p.parameters[StrandCount] = value;
        break;
    case SkinnedMode:
        // Bit 0 says whether the upper half holds an index, and bit 1 is the use-target flag:
        // 0x00050003 gives index 5 with the flag set. Other bits are dropped, so in this mode
        // ValueB may not return the exact word stored.
        if (value & 1u)
            p.sourceIndex = static_cast<std::uint16_t>(value >> 16);
        else
            p.sourceIndex.reset();
        p.useTarget = (value >> 1) & 1u;
        break;
    default:
        p.parameters[GeneralB] = value;
        break;
    }
}

} // namespace

std::uint32_t ValueA(const Parameters& p) {
    return p.parameters[p.parameters[Mode] == WanderingMode ? WanderClock : GeneralA];
}

std::uint32_t ValueB(const Parameters& p) {
    switch (p.parameters[Mode]) {
    case WanderingMode:
        return p.parameters[StrandCount];
    case SkinnedMode: {
        std::uint32_t value = p.sourceIndex ? (std::uint32_t{*p.sourceIndex} << 16) | 1u : 0u;
        // Bit 1 is still clear here, so adding 2 sets just that bit.
        return p.useTarget ? value + 2u : value;
    }
    default:
        return p.parameters[GeneralB];
    }
}

void SetParameter(Parameters& p, std::uint32_t number, std::uint32_t value) {
    if (number >= ParameterCount)
        return;
    if (float* slot = FloatSlot(p, number))
        *slot = std::bit_cast<float>(value);
    else
        p.colours[number - 13] = value;
}

std::uint32_t Parameter(const Parameters& p, std::uint32_t number) {
    if (number >= ParameterCount)
        return 0;
    // The cast lets the setter's lookup be shared; the slot is only read here.
    if (const float* slot = FloatSlot(const_cast<Parameters&>(p), number))
        return std::bit_cast<std::uint32_t>(*slot);
    return p.colours[number - 13];
}

void SetSecondaryParameter(Parameters& p, std::uint32_t number, std::uint32_t value) {
    switch (number) {
    case 0:
    case 1:
    case 2:
        p.colours[number] = value;
        break;
    case 3: {
        // Both values are read under the old mode before the mode word changes, then stored under
        // the new one. Going from mode 0 to mode 1 copies word 1 into word 3 and word 2 into word
        // 4; reading after the change would pick up the wrong words.
        const std::uint32_t a = ValueA(p);
        const std::uint32_t b = ValueB(p);
        p.parameters[Mode] = value;
        StoreValueA(p, a);
        StoreValueB(p, b);
        break;
    }
    case 4:
        StoreValueA(p, value);
        break;
    case 5:
        StoreValueB(p, value);
        break;
    default:
        break;
    }
}

} // namespace Engine::FX::EffectParameters
