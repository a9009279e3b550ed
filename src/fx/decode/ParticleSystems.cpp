/*
 * Decodes a particle system from an untagged, versioned stream into a newly allocated definition.
 * ReadParticleObject allocates the record, ReadParticleBody settles the version and picks the
 * early or later layout, and FinishParticleSystem unpacks the flags and applies the last
 * adjustments. The sequence of reads is the format itself: a wrong version or game condition makes
 * every later field come out wrong. References queue object loads along the way, and one of these
 * stores into the record, which therefore has to stay at its address until that request is served
 * or withdrawn.
 */
#include "fx/decode/ParticleSystems.h"

#include "archive/ResourceKeys.h"
#include "core/AppState.h"
#include "fx/DefinitionParameters.h"
#include "fx/particles/DefinitionCopies.h"
#include "resources/GraphicObjectReaders.h"
#include "resources/Requests.h"
#include "world/decode/GameObjectDecoder.h"

#include <cstring>
#include <initializer_list>
#include <memory>

namespace Engine::Resource {
namespace {

constexpr std::uint32_t MaxParticleCapacity = 500;
constexpr std::uint32_t FallbackParticleCapacity = 32;

// The numbers are listed in the order of the data, which is not ascending (264 sits between 84 and
// 88), so the lists must not be sorted.
bool ReadParameters(GraphicCursor& c, FX::Particles::Definition& s, std::initializer_list<std::uint32_t> numbers) {
    for (std::uint32_t number : numbers)
        if (!ReadParticleParameter(c, s, number))
            return false;
    return true;
}

bool ReadReferenceWithValue(GraphicCursor& c, FX::Particles::Definition& s, int index, std::uint16_t& value) {
    return ReadParticleReference(c, s, index) && c.ReadU16(value);
}

void HalveColours(FX::Particles::Definition& s) {
    // Halves the four bytes of each colour in one go; the mask clears the bit that the shift
    // carries in from the byte above. 0xFF804020 shifts to 0x7FC02010 and is masked to 0x7F402010.
    for (std::uint32_t& colour : s.colours)
        colour = (colour >> 1) & 0x7F7F7F7F;
}

// Versions 9 to 11.
bool ReadEarlyParticleSystem(GraphicCursor& c, FX::Particles::Definition& s, std::uint32_t v) {
    if (v == 9) {
        std::int16_t flags = 0;
        if (!c.ReadI16(flags))
            return false;
        // The 16-bit word is sign-extended: 0x8000 becomes 0xFFFF8000, so bit 15 also fills the
        // upper half.
        s.flagsA = static_cast<std::uint32_t>(static_cast<std::int32_t>(flags));
    } else if (!c.ReadU32(s.flagsA)) {
        return false;
    }
    if (!ReadParticleModes(c, s) ||
        !ReadParameters(c, s, {72,  76,  80,  84,  264, 88,  92,  104, 108, 112, 116, 120,
                               124, 136, 140, 144, 148, 152, 156, 164, 168, 172, 176, 160}))
        return false;
    if (v < 11) {
        if (!c.ReadU32(s.colours[0]))
            return false;
        // Versions 9 and 10 store a single colour, which stands for all four.
        s.colours[1] = s.colours[2] = s.colours[3] = s.colours[0];
    } else if (!c.ReadWords(4, s.colours)) {
        return false;
    }
    if (!ReadParameters(c, s, {188, 192, 200, 204, 212, 216, 220, 224}) || !ReadParticleReference(c, s, 0))
        return false;
    HalveColours(s);
    return true;
}

// Versions 12 to 32.
bool ReadLaterParticleSystem(GraphicCursor& c, FX::Particles::Definition& s, std::uint32_t v, bool first) {
    // The parts guarded by !first are absent from the first game's data even at the same version
    // number, so both conditions are needed to stay aligned.
    if (!c.ReadU32(s.flagsA) || (v >= 20 && !c.ReadU32(s.flagsB)))
        return false;
    // These versions get the top bit whatever the data says; it has to be set before
    // FinishParticleSystem unpacks flagsA.
    if (v >= 12 && v <= 15)
        s.flagsA |= 0x80000000u;
    if (!ReadParticleModes(c, s))
        return false;
    if (!first && v >= 29 && !ReadParameters(c, s, {64, 68}))
        return false;
    if (!ReadParticleParameter(c, s, 72))
        return false;
    if (!first && v >= 30 && !ReadParameters(c, s, {196, 208, 180}))
        return false;
    if (!ReadParameters(c, s, {76, 80, 84, 264, 88, 92}))
        return false;
    if (!first && v >= 26 && !ReadParticleParameter(c, s, 96))
        return false;
    if (!first && v >= 27 && !ReadParticleParameter(c, s, 100))
        return false;
    if (!ReadParameters(c, s, {104, 108, 112, 116, 120, 124}))
        return false;
    if (!first && v >= 31 && !ReadParameters(c, s, {128, 132}))
        return false;
    if (!first && v >= 32 && !ReadParticleParameter(c, s, 184))
        return false;
    if (!ReadParameters(c, s, {136, 140, 144, 148, 152, 156, 164, 168, 172, 176, 160}))
        return false;
    if (!c.ReadWords(4, s.colours))
        return false;
    // This part depends on a bit of the record's own second flag word, stored from version 20 on,
    // and not on a version of its own.
    if (!first && (s.flagsB & 0x200000) && !c.ReadWords(4, s.extensions))
        return false;
    if (!ReadParameters(c, s, {188, 192, 200, 204, 212, 216, 220, 224}))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!c.ReadByte(s.byteFields[i]))
            return false;
    // Older data holds this byte at a quarter of the scale: 63 becomes 252, and from 64 on it
    // saturates at 255 instead of wrapping.
    if (v < 21)
        s.byteFields[2] = s.byteFields[2] < 64 ? static_cast<std::uint8_t>(4 * s.byteFields[2]) : 255;
    // References do not come in index order: 0, 3, 4, 5, 1 and later 2. Those numbered 3 to 5 are
    // each followed by a 16-bit value.
    if (!ReadParticleReference(c, s, 0) || !ReadReferenceWithValue(c, s, 3, s.referenceValues[0]) ||
        !ReadReferenceWithValue(c, s, 4, s.referenceValues[1]))
        return false;
    if (v >= 16 && !ReadReferenceWithValue(c, s, 5, s.referenceValues[2]))
        return false;
    if (v >= 14 && !ReadParticleReference(c, s, 1))
        return false;
    if (v >= 15 && !ReadParameters(c, s, {228, 232, 236, 240, 244, 248, 252, 256}))
        return false;
    if (v >= 17 && (!c.ReadByte(s.byteFields[3]) || !c.ReadByte(s.byteFields[4])))
        return false;
    // The signed field takes the raw 32 bits, so 0xFFFFFFFF is read as -1.
    if (v >= 18 && !c.ReadU32(reinterpret_cast<std::uint32_t&>(s.integerValue)))
        return false;
    // Read to keep the cursor aligned; FinishParticleSystem overwrites the value with 1.
    if (v >= 19 && !c.ReadU32(reinterpret_cast<std::uint32_t&>(s.secondInteger)))
        return false;
    if (v >= 22) {
        if (!c.ReadByte(s.extraByte))
            return false;
        if (!first && v >= 28 && !ReadParticleReference(c, s, 2))
            return false;
        if (!ReadParameters(c, s, {400, 404, 408, 412, 416}))
            return false;
        if (v >= 23 && !ReadParticleParameter(c, s, 420))
            return false;
        if (!ReadParameters(c, s, {448, 452, 456}))
            return false;
    }
    if (v == 12)
        HalveColours(s);
    if (!first && v >= 24 && !ReadParameters(c, s, {500, 504, 508}))
        return false;
    if (!first && v >= 25 && !ReadParameters(c, s, {512, 516}))
        return false;
    return true;
}

bool ReadParticleBody(GraphicCursor& c, FX::Particles::Definition& s, std::uint32_t v, bool first) {
    if (!c.ReadU32(s.capacity))
        return false;
    // Below 21 the data carries a version word of its own, which replaces the one passed in and
    // decides the layout from here on.
    if (v < 21 && !c.ReadU32(v))
        return false;
    // Below version 9 nothing more is read at this point, and the record goes to the finishing
    // step with its defaults.
    if (v <= 11) {
        if (v >= 9 && !ReadEarlyParticleSystem(c, s, v))
            return false;
    } else if (!ReadLaterParticleSystem(c, s, v, first)) {
        return false;
    }
    return FinishParticleSystem(c, s, first);
}

} // namespace

bool ReadParticleParameter(GraphicCursor& c, FX::Particles::Definition& s, std::uint32_t number) {
    return c.ReadU32(s.Parameter(number));
}

bool ReadParticleModes(GraphicCursor& c, FX::Particles::Definition& s) {
    std::uint8_t blend = 0;
    std::uint8_t shape = 0;
    if (!c.ReadByte(blend) || !c.ReadByte(shape))
        return false;
    // A stored 7 falls to 0, and the values above it move down to close the gap: 9 is kept as 8.
    if (blend >= 1 && blend <= 6)
        s.blendMode = blend;
    else if (blend >= 8 && blend <= 10)
        s.blendMode = static_cast<std::uint8_t>(blend - 1);
    else
        s.blendMode = 0;
    s.shapeMode = shape <= 4 ? shape : 5;
    return true;
}

bool ReadParticleReference(GraphicCursor& c, FX::Particles::Definition& s, int index) {
    std::uint32_t key = 0;
    if (!c.ReadU32(key))
        return false;
    FX::Particles::Definition::Reference& reference = s.references[index];
    reference.key = key;
    // The request is given the address of templateObject to store into, so a record that is
    // dropped early must withdraw it first. No handle is taken for this reference.
    if (index == 1) {
        if (key != 0)
            Requests::Enqueue(key, &s.templateObject, LoadGameObject);
        return true;
    }
    // Cleared first, so that an invalid key leaves no earlier handle behind.
    reference.handle.reset();
    if (!IsNoKey(key)) {
        reference.handle = References::AcquireByKey(key);
        Requests::Enqueue(key, nullptr, LoadGameObject);
    }
    return true;
}

bool FinishParticleSystem(GraphicCursor& c, FX::Particles::Definition& s, bool first) {
    // Unpacking comes before the adjustments below, which override single state bytes and would
    // otherwise be overwritten.
    FX::UnpackEffectFlags(s.flagsA, s.stateBytes, s.flagsA);
    FX::UnpackExtendedFlags(s.flagsB, s.flagBytesB, s.flagsB);
    if (first) {
        s.parameter264Copy = s.Parameter(264);
    } else if (!(s.flagsB & 0x800)) {
        // Without the bit the data holds no word for parameter 520, so it gets 0.5 and the bit is
        // set. With the bit, the word is the last one of the record.
        s.flagsB |= 0x800;
        const float half = 0.5f;
        // Parameters are kept as 32-bit words, so the float's bits are copied; an assignment would
        // convert 0.5 to the integer 0.
        std::memcpy(&s.Parameter(520), &half, 4);
    } else if (!ReadParticleParameter(c, s, 520)) {
        return false;
    }
    s.secondInteger = 1;
    // An excessive capacity is replaced, not clamped: 500 stays, 501 becomes 32.
    if (s.capacity > MaxParticleCapacity)
        s.capacity = FallbackParticleCapacity;
    if (s.flagsB & 0x10)
        s.stateBytes[0] = 0;
    if (s.flagsB & 0x20)
        s.stateBytes[7] = 1;
    // Comes last, when every parameter word, 520 included, has been read or defaulted.
    FX::PlaceNamedParameters(s);
    return true;
}

GraphicObject* ReadParticleObject(GraphicCursor& c, std::uint32_t version) {
    auto* system = new FX::Particles::Definition();
    if (!ReadParticleBody(c, *system, version, Core::App().gameIndex == 0)) {
        // The emitter object's request stores into the record: withdrawn before the record goes.
        Requests::WithdrawSlots(system, system + 1);
        FX::DeleteShapeEffect(system);
        return nullptr;
    }
    // The list's smart pointer takes over the record; the caller gets a borrowed pointer and must
    // not delete it.
    return GraphicObjects().loadedParticles.emplace_back(system).get();
}

} // namespace Engine::Resource
