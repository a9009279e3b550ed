/*
 * Draws particles by borrowing the template object: the walk saves its transform, builds a new one
 * for each visible particle from turns, position and size, calls the callback, and a scope guard
 * puts the saved transform back. The callback may destroy objects, so the walk checks object,
 * template, runtime and instance again through tokens and a generation count before using them.
 * The step pass fills per-slot deformation records beforehand, under the same size threshold as
 * the walk, which hands out a copy of them.
 */
#include "fx/particles/DrawInterface.h"

#include "core/AppState.h"
#include "core/math/FastTrig.h"
#include "core/math/Transform.h"
#include "fx/EmitterHistory.h"
#include "fx/Particles.h"
#include "fx/particles/Emit.h"
#include "render/Interpolation.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <array>
#include <cmath>

namespace Engine::FX {
namespace {

constexpr std::uint32_t FadeInRisesBit = 1u << 9;
constexpr std::uint32_t FadeOutFallsBit = 1u << 4;
constexpr std::uint32_t FadeOutGrowsBit = 1u << 5;
constexpr std::uint32_t KeepsTranslationBit = 1u << 9;
constexpr std::uint32_t KeepsRotationBit = 1u << 10;
constexpr std::uint32_t TemplateWavesBit = 1u << 28;
constexpr float SmallestDrawn = 0.0001f;
constexpr float AngleStep = 6.2831855f / 1024.0f;

Math::Vec3 NormalizedRow(const Math::Matrix4& q, int row) {
    const Math::Vec3 v{q.m[row][0], q.m[row][1], q.m[row][2]};
    const float length2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (length2 == 0.0f)
        return {};
    // An overflowing length would make the inverse 0 and turn a huge finite row into zeros, the
    // same answer as for a zero row; NaN keeps the two apart.
    if (std::isinf(length2))
        return {NAN, NAN, NAN};
    const float inverse = 1.0f / std::sqrt(length2);
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}

// The top ten bits hold the angle in 1024ths of a turn: 0x40000000 gives 256, a quarter turn,
// about 1.5708 radians. The lower 22 bits are ignored.
float PackedAngle(std::uint32_t packed) {
    return static_cast<float>(packed >> 22) * AngleStep;
}

// A turn about one axis as a transform value with only the rotation flag.
Math::Transform::Value AxisTurn(int axis, float angle) {
    float s = 0.0f, c = 1.0f;
    Math::SinCos(s, c, angle);
    Math::Transform::Value v = Math::Transform::Value::Identity();
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    // The two rows after the axis, cyclically: (c, s) and (-s, c) in their own columns.
    v.m[a][a] = c;
    v.m[a][b] = s;
    v.m[b][a] = -s;
    v.m[b][b] = c;
    return v;
}

// The turn goes in as the left factor, so it acts about the template's own axes, ahead of the
// transform already there. The flags are copied first because t.flags is also the output.
void TurnTemplate(World::TransformValue& t, int axis, float angle) {
    Math::Transform::Value turn = AxisTurn(axis, angle);
    const Math::Transform::Flags turnFlags{0, 1, 0};
    const Math::Transform::Flags flags = t.flags;
    Math::Transform::Multiply(t.flags, t.matrix, turn, turnFlags, t.matrix, flags);
}

// Puts the template's transform back when the walk ends, unless the registry moved on or the template no
// longer resolves from its token.
class TemplateRestore {
public:
    TemplateRestore(vur::ziz::GameObject* object, std::uint32_t token, std::uint32_t generation)
        : object_(object), token_(token), generation_(generation), saved_(object->worldTransform) {}
    ~TemplateRestore() { Restore(); }
    TemplateRestore(const TemplateRestore&) = delete;
    TemplateRestore& operator=(const TemplateRestore&) = delete;

    bool RegistryMoved() const { return Particles::History().walkGeneration != generation_; }
    bool Resolves() const { return World::Objects::FromToken(token_) == object_; }
    // The generation is compared first, then the token, and only then is the object written, since
    // a destroyed template would leave object_ dangling.
    void Restore() const {
        if (!RegistryMoved() && Resolves())
            object_->worldTransform = saved_;
    }
    const World::TransformValue& Saved() const { return saved_; }

private:
    vur::ziz::GameObject* object_;
    std::uint32_t token_;
    std::uint32_t generation_;
    World::TransformValue saved_;
};

} // namespace

// With a at (1, 0, 0) and b at (3, 0, 0), neither turned nor scaled, the position is (2, 0, 0);
// without b it is (-1, 0, 0).
Frame RelativeFrame(const World::TransformValue& a, bool scaleA, const World::TransformValue* b,
                    bool scaleB) {
    Frame frame;
    std::array<float, 4> determinant{};
    const Math::Matrix4 n = Math::InvertMatrix4(Particles::TransformToMatrix4(a, scaleA), &determinant);
    // A singular a, such as one flattened by a zero scale with scaleA set, has no inverse; the
    // frame goes back with valid still false.
    if (determinant[0] == 0.0f || !std::isfinite(determinant[0]))
        return frame;
    Math::Matrix4 q = n;
    if (b)
        Math::Multiply4x4(q, n, Particles::TransformToMatrix4(*b, scaleB));
    for (const auto& row : q.m)
        for (const float x : row)
            if (!std::isfinite(x))
                return frame;
    frame.valid = true;
    frame.position = {q.m[3][0], q.m[3][1], q.m[3][2]};
    frame.axisX = NormalizedRow(q, 0);
    frame.axisY = NormalizedRow(q, 1);
    return frame;
}

namespace Particles {

// With r = 0.25 a rising fade-in gives 0.75, a falling fade-out 0.25 and a growing one with
// growFactor 2 gives 2.5. Falling wins when both fade-out bits are set, and a fade without its bit
// stays at 1.
float FadeFactor(const Particle& p, const Definition& d) {
    const float r = p.phaseTimeLeft * p.phaseRate;
    if (p.phase == PhaseFadeIn)
        return (d.flagsA & FadeInRisesBit) ? 1.0f - r : 1.0f;
    if (p.phase == PhaseFadeOut) {
        if (d.flagsA & FadeOutFallsBit)
            return r;
        if (d.flagsA & FadeOutGrowsBit)
            return 1.0f + (1.0f - r) * d.growFactor;
    }
    return 1.0f;
}

DrawTransform& PrepareDrawState(DrawTransform& out, const Definition& d,
                                const World::TransformValue& objectTransform, const Runtime& runtime) {
    const int game = Core::CurrentGame();
    if (game == 0 || !(d.flagsB & (KeepsTranslationBit | KeepsRotationBit))) {
        out = DrawTransform{};
        return out;
    }
    out = objectTransform;
    if (game == 2) {
        // Each instance with a live source overwrites out, so the last such one decides; with
        // none, the object's own transform stays.
        for (const std::unique_ptr<Instance>& instance : runtime.instances) {
            const vur::ziz::GameObject* source =
                instance && instance->source
                    ? World::Objects::LivePointer(
                          static_cast<const vur::ziz::GameObject*>(instance->source->object))
                    : nullptr;
            if (!source)
                continue;
            const Math::Matrix4 rows = Math::Expand4x3ToMatrix(instance->previousTransform.m);
            Math::Transform::Value emitter;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    emitter.m[r][c] = rows.m[r][c];
            const float scale = instance->transformFlags.hasTranslation ? 1.0f : 0.0f;
            for (int r = 0; r < 3; ++r)
                emitter.m[r][3] = scale;
            Math::Transform::MultiplyCopies(out.flags, out.matrix, emitter, {1, 1, 0},
                                            source->worldTransform.matrix, source->worldTransform.flags);
        }
    }
    // At most one of the two resets below runs, since a definition with neither bit has returned
    // above. Only the three by three part is reset here; the scale column and its flag stay.
    if (!(d.flagsB & KeepsRotationBit)) {
        const Math::Transform::Value identity = Math::Transform::Value::Identity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.matrix.m[r][c] = identity.m[r][c];
        out.flags.hasRotation = 0;
    }
    if (!(d.flagsB & KeepsTranslationBit)) {
        out.matrix.SetTranslation({});
        out.flags.hasTranslation = 0;
    }
    return out;
}

bool ForEachVisibleParticle(vur::ziz::GameObject* object, const std::shared_ptr<Runtime>& runtime,
                            const World::TransformValue& objectTransform, ParticleCallback f, void* context) {
    const Definition* d = DefinitionOf(object);
    if (!object || !d || !d->templateObject || !f || !runtime)
        return true;
    const std::uint32_t objectToken = World::Objects::TokenOf(object);
    vur::ziz::GameObject* t = d->templateObject;
    const std::uint32_t templateToken = World::Objects::TokenOf(t);
    if (templateToken == 0 || World::Objects::FromToken(templateToken) != t || !t->visual)
        return true;
    const TemplateRestore restore(t, templateToken, History().walkGeneration);
    const World::TransformValue& saved = restore.Saved();
    const Math::Vec3 baseScale = saved.flags.hasScale ? saved.matrix.Scale() : Math::Vec3{1.0f, 1.0f, 1.0f};
    DrawTransform draw;
    PrepareDrawState(draw, *d, objectTransform, *runtime);
    const bool apply = Core::CurrentGame() != 0 && (d->flagsB & (KeepsTranslationBit | KeepsRotationBit));
    // Whether the object still holds this live runtime (the caller's reference keeps it allocated).
    const Runtime* walked = runtime.get();
    // The order matters: the token lookup must show the object to be alive before its visual is
    // read.
    auto held = [&] {
        return walked->live && World::Objects::LiveFromToken(objectToken) == object && object->visual &&
               object->visual->emitterSet.get() == walked;
    };
    // A walk started from inside f would overwrite these records, so f must be done with them
    // before it starts one.
    static DeformationRecords items; // main thread; keeps its room from walk to walk
    const InstanceSnapshot snapshot(runtime);
    for (std::size_t k = 0; k < snapshot.size(); ++k) {
        Instance* instance = snapshot.Live(k);
        if (!instance)
            continue;
        for (std::uint32_t i = 0; i < instance->slots.count; ++i) {
            if (restore.RegistryMoved() || !held() || !restore.Resolves() || !t->visual)
                return false;
            const Particle& p = instance->slots.At(i);
            const float m = FadeFactor(p, *d) * p.drawSize;
            // Written as a negated comparison so that a NaN size is skipped too.
            if (!(m >= SmallestDrawn))
                continue;
            // Each drawn particle starts from the saved transform; otherwise the turns of the one
            // before would pile up.
            t->worldTransform = saved;
            // The rotations list may be shorter than the slot range; a particle past its end turns
            // about the first axis alone.
            const std::uint32_t* extra =
                i < instance->slots.rotations.size() ? instance->slots.rotations[i].rotations : nullptr;
            const std::uint32_t turns[3] = {p.rotation, extra ? extra[0] : 0u, extra ? extra[1] : 0u};
            if (turns[0] || turns[1] || turns[2])
                for (int axis = 0; axis < 3; ++axis)
                    TurnTemplate(t->worldTransform, axis, PackedAngle(turns[axis]));
            // The position replaces the template's own, while the size multiplies the template's
            // scale: a template scale of 2, a draw size of 0.5 and a fade of 0.5 give 0.5.
            t->worldTransform.matrix.SetTranslation(p.position);
            t->worldTransform.flags.hasTranslation = 1;
            Math::Transform::SetScale(t->worldTransform.matrix, t->worldTransform.flags, baseScale * m);
            if (apply) {
                const World::TransformValue placed = t->worldTransform;
                Math::Transform::MultiplyCopies(t->worldTransform.flags, t->worldTransform.matrix,
                                                placed.matrix, placed.flags, draw.matrix, draw.flags);
            }
            const DeformationRecords* records = nullptr;
            // An entry made for another template carries a different token and is passed over, so
            // f gets null.
            if (i < instance->slots.items.size() && instance->slots.items[i].ownerToken == templateToken) {
                items = instance->slots.items[i].records;
                records = &items;
            }
            f(context, t, records);
            // Checked before the snapshot or the instance is used again, as f may have made the
            // object drop its runtime. If only this instance has gone, its remaining particles are
            // skipped and the walk goes on with the next instance.
            if (!held())
                return false;
            if (!snapshot.Live(k))
                break;
        }
    }
    return held();
}

void UpdateParticleAttachments(Runtime& runtime, Definition& d, float frameTime, double gameTime) {
    // A zero or non-finite step leaves the records of the last one in place.
    if (frameTime == 0.0f || !std::isfinite(frameTime) || !std::isfinite(gameTime))
        return;
    vur::ziz::GameObject* t = d.templateObject;
    const std::uint32_t templateToken = World::Objects::TokenOf(t);
    const Resource::GraphicObject* tree = t && t->visual ? t->visual->graphicTree : nullptr;
    const bool use = (d.flagsA & TemplateWavesBit) && d.Flag(FlagByte::Emitting) && templateToken != 0 &&
                     World::Objects::FromToken(templateToken) == t && tree &&
                     (tree->type == Resource::GraphicMesh || tree->type == Resource::GraphicLevels) &&
                     WaveDeformation::HasDeformer(t);
    if (use && t->state.hidden)
        return;
    for (const std::unique_ptr<Instance>& instance : runtime.instances) {
        if (!instance)
            continue;
        SlotRange& slots = instance->slots;
        if (!use || slots.count == 0) {
            slots.items.clear();
            continue;
        }
        // Entries are indexed by slot, as the walk reads them, and sized to the capacity so that
        // the list need not grow as particles are born.
        slots.items.resize(slots.capacity);
        for (std::uint32_t i = 0; i < slots.count; ++i) {
            ItemEntry& entry = slots.items[i];
            entry.ownerToken = templateToken;
            entry.records.clear();
            const Particle& p = slots.At(i);
            if (FadeFactor(p, d) * p.drawSize >= SmallestDrawn)
                WaveDeformation::StepAndCopy(t, p.position, frameTime, gameTime, entry.records);
        }
    }
}

Math::Matrix4 TransformToMatrix4(const World::TransformValue& value, bool applyScale) {
    if (applyScale)
        return Render::Interpolation::ExpandTransform(value);
    // Clearing the flag on a copy is enough; the scale numbers stay in the matrix and the caller's
    // value is unchanged.
    World::TransformValue unscaled = value;
    unscaled.flags.hasScale = 0;
    return Render::Interpolation::ExpandTransform(unscaled);
}

} // namespace Particles
} // namespace Engine::FX
