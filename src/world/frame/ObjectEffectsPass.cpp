/*
 * Runs one step of the effects of the objects that a world draws or shows through its nodes:
 * trails, shape effects, text, fixed-rate effects, deformers and value animators, with events 0
 * and 1 around the work. RunObjectEffectsPass first gathers entries from the world's lists, then
 * works through them with UpdateObjectEffects. An entry refers to its object by shared pointer and
 * token, and these are checked again after events, so work stops once the object or its listing is
 * gone. The step context carries the token sets that keep an object from being worked twice, and
 * holds the text trees until it is destroyed.
 */
#include "world/frame/ObjectEffectsPass.h"

#include "ai/objects/ObjectEvents.h"
#include "core/AppState.h"
#include "core/ScratchPool.h"
#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ObjectEffectHooks.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/components/payloads/KindPayload.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/containers/Containers.h"
#include "world/objects/GraphicTrees.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"
#include "world/view/TextVisuals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::World {
namespace {

constexpr std::uint64_t FnvBasis = 0xCBF29CE484222325ull;
constexpr std::uint64_t FnvPrime = 0x100000001B3ull;
// Four bits, 24 to 27; the tests look for a nonzero result, so one of them is enough to hold a
// modifier.
constexpr std::uint32_t ModifierHeld = 0x0F000000;
constexpr double EffectTick = 1.0 / 30.0;

std::uint64_t Fnv1a(const void* data, std::size_t size) {
    std::uint64_t hash = FnvBasis;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= FnvPrime;
    }
    return hash;
}

// Begins with at least eight buckets and allows one element per bucket on average before the set
// has to rehash.
template <typename Set> void PrepareSet(Set& set) {
    set.max_load_factor(1.0f);
    set.rehash(8);
}

bool Live(const vur::ziz::GameObject* object) {
    return object && Objects::IsLive(object);
}

bool SendEvent(vur::ziz::GameObject* object, std::int32_t event) {
    ObjectEventSender sender = EffectsEventSender();
    return sender && object && sender(object, event, false);
}

bool HasAnyEffect(const vur::ziz::GameObject& o) {
    return Components::HasTrail(&o) || vur::ziz::RenderManagerNode::ObjectHasTrails(&o) ||
           FX::ObjectHasShapeEffects(&o);
}

// The cast is unchecked, so Payload must be the type that belongs to the kind. Callers take null
// to mean that the modifier has no such payload.
template <typename Payload> Payload* PayloadOf(Components::Modifier* modifier, std::uint32_t kind) {
    if (!modifier)
        return nullptr;
    return static_cast<Payload*>(const_cast<void*>(Components::KindPayload(*modifier, kind)));
}

bool HasActiveFixedRateEffect(const vur::ziz::GameObject& o) {
    for (Components::Modifier* m : o.modifiers) {
        const auto* effect = PayloadOf<FX::EffectShape::Parameters>(m, Components::FixedRateEffectKind);
        if (effect && effect->active)
            return true;
    }
    return false;
}

bool HasValueAnimator(const vur::ziz::GameObject& o) {
    for (Components::Modifier* m : o.modifiers)
        if (PayloadOf<Components::ValueAnimator>(m, Components::ValueAnimatorKind))
            return true;
    return false;
}

bool NodeShowsObject(const vur::ziz::RenderManagerNode& node) {
    return node.ShowsItsObject();
}

// The object may still be worked on: live, not removed, and shown (or reached through a node).
bool Workable(const ObjectRef& ref, const vur::ziz::GameObject* o) {
    return Live(o) && !o->state.removed && (ref.node || !o->state.hidden);
}

// Steps the object's kind-11 fixed-rate effects by whole 1/30 s ticks of the accumulated step time.
void StepFixedRateEffects(vur::ziz::GameObject& o, double dt) {
    if (o.state.excluded)
        return;
    for (Components::Modifier* m : o.modifiers) {
        auto* effect = PayloadOf<FX::EffectShape::Parameters>(m, Components::FixedRateEffectKind);
        if (!effect || (m->flags & ModifierHeld))
            continue;
        // An infinite step would keep the loop below running forever, and a NaN would stay in the
        // accumulator for good, so both are dropped before the addition.
        if (dt == 0.0 || !std::isfinite(dt))
            continue;
        effect->accumulator += dt;
        // With a step of 0.05 s the first call runs one tick and keeps about 0.0167 s; the second
        // reaches 0.0667 s and runs two. Each tick moves the phase by the rate, as 30 times 1/30
        // is 1. A negative accumulator ticks backwards through copysign. The tolerance of 1e-10
        // lets a sum that rounding left just short of a tick count as one, and the snap to zero
        // below removes the tiny remainder that this leaves.
        while (std::fabs(effect->accumulator) + 1e-10 >= EffectTick) {
            const double s = std::copysign(EffectTick, effect->accumulator);
            effect->phase += static_cast<float>(30.0 * s * effect->rate);
            effect->accumulator -= s;
            if (std::fabs(effect->accumulator) < 1e-10)
                effect->accumulator = 0.0;
        }
    }
}

void StepValueAnimators(vur::ziz::GameObject& o, double dt, double t) {
    if (!Core::App().mainLoopRunning || !o.animation.aiEnabled ||
        !(o.flagWord & vur::ziz::ObjectFlags::Behaviour))
        return;
    // Animators run forward only: a zero or negative step is skipped here, whereas the fixed-rate
    // effects accept a negative one. The comparison is written so that it would reject NaN too.
    if (!std::isfinite(dt) || !std::isfinite(t) || !(dt > 0.0))
        return;
    for (Components::Modifier* m : o.modifiers) {
        auto* animator = PayloadOf<Components::ValueAnimator>(m, Components::ValueAnimatorKind);
        if (animator && !(m->flags & ModifierHeld))
            RunValueAnimator(*animator, static_cast<float>(dt), static_cast<float>(t));
    }
}

// Runs the deformers of a kind-2 object once per step context. The token goes into the set only
// after the kind and linked tests have passed, so a visit that may not deform does not use up the
// object's turn. The set is separate from the processed one, which lets a later visit deform an
// object whose first visit was cut short.
void DeformationStep(const ObjectRef& ref, vur::ziz::GameObject& o, vur::ziz::WorldContainer& world,
                     TokenSet& deformed, double dt, double t) {
    if (o.VisualKind() != 2 || ref.linked || !deformed.insert(ref.token).second)
        return;
    FX::WaveDeformation::StepDeformers(&o, dt, t);
    ChainDeformation::StepObject(&o, Containers::IsLive(&world) ? &world : nullptr, dt);
}

void AdvanceTextVisual(vur::ziz::GameObject& o, TextRetention& text) {
    if (!text.enable || !(text.stepSeconds > 0.0f) || !std::isfinite(text.stepSeconds))
        return;
    if (!(o.flagWord & vur::ziz::ObjectFlags::Visual) || !o.visual || !o.visual->graphicTree)
        return;
    Resource::GraphicObject* g = o.visual->graphicTree;
    // Objects can share one graphic tree, so the set lets it advance once per step however many
    // objects show it. The insertion comes last in the test, after the tree is known to be a text
    // visual.
    if (g->type != Resource::GraphicTextVisual || !text.visuals.insert(g).second)
        return;
    // The reference taken here is given back by the context's destructor. Until then the tree
    // stays allocated, so its address in the set cannot come to mean another tree.
    AddRefGraphicTree(g);
    text.releases.push_back({&ReleaseGraphicTree, g});
    auto& visual = static_cast<TextVisual&>(*g);
    if (text.outputWidth > 0 && text.outputHeight > 0)
        TextVisual::RescaleGlyphs(visual, static_cast<std::uint32_t>(text.outputWidth),
                                  static_cast<std::uint32_t>(text.outputHeight));
    TextVisual::AdvanceTimedEffects(visual, text.stepSeconds);
}

bool InDrawList(const vur::ziz::WorldContainer& world, const vur::ziz::GameObject* o, std::size_t index) {
    // Tries the remembered position first, which is enough while the list is unchanged, and
    // searches the whole list only when entries have moved.
    if (index < world.drawList.size() && world.drawList[index].object == o)
        return true;
    return std::any_of(world.drawList.begin(), world.drawList.end(),
                       [o](const vur::ziz::ObjectEntry& e) { return e.object == o; });
}

// A kind-31 modifier whose instances the pass follows: active, neither suspended nor held, with a list.
bool ShowsInstances(const Components::Modifier& m) {
    const auto* state =
        PayloadOf<ModelInstances::State>(const_cast<Components::Modifier*>(&m), ModelInstances::Kind);
    return state && (m.flags & Components::ModifierActive) &&
           !(m.flags & (Components::ModifierSuspended | Components::ModifierHeld)) &&
           !state->instances.empty();
}

// Compares addresses without reading the modifier, so it may be asked about one that has since
// been destroyed.
bool HasModifier(const vur::ziz::GameObject& o, const Components::Modifier* modifier) {
    return std::find(o.modifiers.begin(), o.modifiers.end(), modifier) != o.modifiers.end();
}

// A model object whose bone objects the pass places: it has the hierarchy byte and is animated.
bool AnimatedModel(const vur::ziz::GameObject* model) {
    return Live(model) && model->hierarchyFlag && (model->flagWord & vur::ziz::ObjectFlags::Animated);
}

bool RewindPlaysBack() {
    const Rewind::Clock* clock = Rewind::Current();
    return clock && clock->state >= 3 && clock->state <= 5;
}

} // namespace

// Gathers the kind-31 modifiers of the object that show instances; the list is empty unless the
// current game is 0. Slots keep their model number as index, and a slot whose model is not a live,
// animated one stays unused. The record shares ownership of the state, while the modifier is a
// bare pointer that must be looked up in the object's list before it is read.
std::pmr::vector<ModelInstanceRecord> ModelInstanceRecord::Make(vur::ziz::GameObject* object,
                                                                std::pmr::memory_resource* memory) {
    std::pmr::vector<ModelInstanceRecord> records(memory);
    if (Core::CurrentGame() != 0 || !Live(object))
        return records;
    for (Components::Modifier* m : object->modifiers) {
        if (!m || m->kind != ModelInstances::Kind || !ShowsInstances(*m))
            continue;
        ModelInstanceRecord& record = records.emplace_back();
        record.state = std::static_pointer_cast<ModelInstances::State>(m->payload);
        record.modifier = m;
        for (int i = 0; i < ModelInstances::ModelSlotCount; ++i) {
            vur::ziz::GameObject* model = record.state->Model(i);
            Slot& slot = record.slots[static_cast<std::size_t>(i)];
            slot.bones = std::pmr::vector<ObjectRef>(memory);
            if (!AnimatedModel(model))
                continue;
            slot.ref = ObjectRef::Make(model);
            slot.used = slot.ref.Get() ? 1 : 0;
            if (slot.used)
                slot.bones = ObjectRef::BoneObjects(model, memory);
        }
    }
    return records;
}

namespace {

// The bone objects of the animated models that the entry's model instances show: each model gets its
// events 0 and 1 around the work once per step (not while the rewind plays back), and each bone object
// of it takes the model's placement before its own effects run.
void UpdateModelInstanceBones(EffectsStepContext& c, vur::ziz::WorldContainer& w,
                              const ObjectEffectsEntry& q) {
    vur::ziz::GameObject* o = q.ref.Get();
    for (const ModelInstanceRecord& record : q.modelInstances) {
        // The order of the tests matters: the object must still be the same live one before its
        // fields are read, and the modifier must still be in its list before ShowsInstances
        // follows the bare pointer.
        auto ownerHolds = [&] {
            return Containers::IsLive(&w) && q.ref.Get() == o && !o->state.hidden &&
                   ObjectEffectsEntry::StillListed(q, w) && HasModifier(*o, record.modifier) &&
                   ShowsInstances(*record.modifier);
        };
        for (int i = 0; i < ModelInstances::ModelSlotCount; ++i) {
            if (!ownerHolds())
                return;
            const ModelInstanceRecord::Slot& slot = record.slots[static_cast<std::size_t>(i)];
            vur::ziz::GameObject* model = slot.used ? slot.ref.Get() : nullptr;
            auto slotHolds = [&] {
                return ownerHolds() && slot.ref.Get() == model && record.state->Model(i) == model &&
                       AnimatedModel(model);
            };
            if (!model || !slotHolds())
                continue;
            const AI::Instance* instance = model->aiInstance;
            const bool playback = RewindPlaysBack();
            bool sent = false;
            // The playback test comes first, so a model met during playback is not marked as
            // processed. When two slots show the same model, only the first sends the events, but
            // both go on to the bones.
            if (!playback && c.processed.insert(slot.ref.token).second) {
                SendEvent(model, 0);
                sent = true;
            }
            for (std::size_t n = 0; n < slot.bones.size(); ++n) {
                if (!slotHolds())
                    break;
                const ObjectRef& boneRef = slot.bones[n];
                vur::ziz::GameObject* bone = boneRef.Get();
                const std::vector<vur::ziz::GameObject*>& parts = model->animation.partList.parts;
                // The bone must still be part n of the model, since the part list may have changed
                // after the references were taken. A bone already processed is left out before its
                // placement is touched.
                if (!bone || n >= model->ActiveBoneCount() || n >= parts.size() || parts[n] != bone ||
                    c.processed.count(boneRef.token))
                    continue;
                // A bone with more than one child transform takes the model's transform whole and
                // records the model as the one it follows. Other bones keep the placement they
                // have, and are worked only if the model itself was drawn.
                if (bone->childTransformCount > 1) {
                    bone->worldTransform = model->worldTransform;
                    bone->follow.token = slot.ref.token;
                    bone->follow.transform = model->worldTransform;
                } else if (!model->state.drawn) {
                    continue;
                }
                ObjectEffectsEntry boneEntry{boneRef,
                                             std::pmr::vector<ObjectRef>(&c.memory),
                                             std::pmr::vector<ModelInstanceRecord>(&c.memory),
                                             nullptr,
                                             nullptr,
                                             n};
                auto boneValid = [&] {
                    const std::vector<vur::ziz::GameObject*>& now = model->animation.partList.parts;
                    return slotHolds() && n < now.size() && now[n] == bone;
                };
                UpdateObjectEffects(boneEntry, w, c.processed, c.deformed, boneValid, c.stepSeconds,
                                    c.gameTime, c.text, c.shapes);
            }
            // Event 1 goes out only as the partner of an event 0 sent above, to the same model
            // with the same AI instance, and not if playback has begun in between.
            if (sent && slot.ref.Get() == model && record.state->Model(i) == model &&
                model->aiInstance == instance && !RewindPlaysBack())
                SendEvent(model, 1);
        }
    }
}

} // namespace

std::size_t TokenHash::operator()(std::uint32_t token) const {
    return static_cast<std::size_t>(Fnv1a(&token, sizeof(token)));
}

// Hashes the bytes of the address, not what it points to, so the target is never read.
std::size_t PointerHash::operator()(const void* pointer) const {
    return static_cast<std::size_t>(Fnv1a(&pointer, sizeof(pointer)));
}

// Returns a reference to the one shared sender, so assigning through it replaces the sender for
// later events. It may be set to null; SendEvent then sends nothing and returns false.
ObjectEventSender& EffectsEventSender() {
    static ObjectEventSender sender = &AI::SendObjectEvent;
    return sender;
}

TextRetention::TextRetention(std::pmr::memory_resource* memory) : visuals(memory), releases(memory) {
    PrepareSet(visuals);
}

// The sets and the text lists allocate from memory, so that member has to be constructed before
// them and destroyed after them.
EffectsStepContext::EffectsStepContext(double stepSeconds, double gameTime, std::int32_t outputWidth,
                                       std::int32_t outputHeight, bool textEnabled)
    : memory(&Core::ScratchPool()), stepSeconds(stepSeconds), gameTime(gameTime), text(&memory),
      worlds(&memory), processed(&memory), deformed(&memory) {
    text.stepSeconds = static_cast<float>(stepSeconds);
    text.outputWidth = outputWidth;
    text.outputHeight = outputHeight;
    text.enable = textEnabled ? 1 : 0;
    shapes.stepSeconds = stepSeconds;
    PrepareSet(worlds);
    PrepareSet(processed);
    PrepareSet(deformed);
}

EffectsStepContext::~EffectsStepContext() {
    // Gives back one reference for each tree that AdvanceTextVisual retained during the step.
    for (const TextRetention::DeferredRelease& release : text.releases)
        if (release.release)
            release.release(release.tree);
}

// Builds a reference that can be checked later. It stays empty if the object is not live or has no
// shared pointer. The linked emitter object is recorded with its own token, and the visual's
// render data is kept so that a later check can tell whether the visual was exchanged.
ObjectRef ObjectRef::Make(vur::ziz::GameObject* object) {
    ObjectRef ref;
    if (!Live(object))
        return ref;
    ref.object = Objects::SharedFromPointer(object);
    if (!ref.object)
        return ref;
    ref.token = Objects::TokenOf(object);
    if (vur::ziz::GameObject* linked = object->LinkedEmitterObject(); Live(linked)) {
        ref.linkedObject = Objects::SharedFromPointer(linked);
        ref.linkedToken = Objects::TokenOf(linked);
    }
    if (object->visual)
        ref.visualResource = object->visual->sharedRenderData;
    return ref;
}

// Holding the shared pointer keeps the memory but does not make the object live, so liveness and
// token are tested on each call. An empty reference gives null.
vur::ziz::GameObject* ObjectRef::Get() const {
    vur::ziz::GameObject* o = object.get();
    return Live(o) && Objects::TokenOf(o) == token ? o : nullptr;
}

std::pmr::vector<ObjectRef> ObjectRef::BoneObjects(vur::ziz::GameObject* object,
                                                   std::pmr::memory_resource* memory) {
    std::pmr::vector<ObjectRef> bones(memory);
    if (!Live(object))
        return bones;
    const std::vector<vur::ziz::GameObject*>& parts = object->animation.partList.parts;
    const std::size_t count = std::min<std::size_t>(object->ActiveBoneCount(), parts.size());
    bones.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        // A dead or missing part still takes a place, as an empty reference, so that bones[n]
        // continues to match part n.
        ObjectRef bone = Make(parts[n]);
        bone.bone = 1;
        bones.push_back(std::move(bone));
    }
    return bones;
}

ObjectEffectsEntry ObjectEffectsEntry::Make(vur::ziz::GameObject* object, std::size_t index,
                                            std::pmr::memory_resource* memory) {
    ObjectEffectsEntry entry{ObjectRef{},
                             std::pmr::vector<ObjectRef>(memory),
                             std::pmr::vector<ModelInstanceRecord>(memory),
                             nullptr,
                             nullptr,
                             index};
    if (!Live(object))
        return entry;
    const vur::ziz::GameObject& o = *object;
    const std::uint32_t kind = o.VisualKind();
    const bool shows = kind != 0 || HasAnyEffect(o);
    const vur::ziz::GameObject* linked = o.LinkedEmitterObject();
    const bool works = o.aiInstance || FX::WaveDeformation::HasDeformer(&o) ||
                       ChainDeformation::FindActive(&o) || HasActiveFixedRateEffect(o) || HasAnyEffect(o) ||
                       HasValueAnimator(o) || Live(linked);
    entry.modelInstances = ModelInstanceRecord::Make(object, memory);
    // An entry without a reference means there is nothing to do, and the pass drops it. Objects
    // with model instances and kind-1 objects are kept regardless. Others must both show something
    // and have work: a plain mesh without an AI instance, effects, deformers, animators or a
    // linked emitter is dropped, while a kind-0 object with a trail passes both tests.
    if (entry.modelInstances.empty() && kind != 1 && !(shows && works))
        return entry;
    entry.ref = ObjectRef::Make(object);
    if (kind == 1)
        entry.bones = ObjectRef::BoneObjects(object, memory);
    return entry;
}

// Tells whether the entry's object is still where the pass found it. For a node entry the node
// must still show this very object and be in its list; for a draw-list entry the object must be
// marked drawn and be listed. The saved index is only a first guess. The node list is a pointer
// into the world, so the world must still exist.
bool ObjectEffectsEntry::StillListed(const ObjectEffectsEntry& entry, const vur::ziz::WorldContainer& world) {
    const vur::ziz::GameObject* o = entry.ref.Get();
    if (!o)
        return false;
    if (entry.node) {
        const vur::ziz::RenderManagerNode& node = *entry.node;
        if (!NodeShowsObject(node) || node.objectCopy.target != o || !entry.nodeList)
            return false;
        const NodeList& list = *entry.nodeList;
        if (entry.index < list.size() && list[entry.index] == entry.node)
            return true;
        return std::find(list.begin(), list.end(), entry.node) != list.end();
    }
    return o->state.drawn && InDrawList(world, o, entry.index);
}

// Does the step's work for one object that is not of kind 1; those are handled by the pass itself,
// which calls this for their bones. The first visit in a context does everything and later ones
// can only deform. The valid callback is the caller's own test that the object is still listed, or
// still part of its model, and it is asked again after event 0. An emitter object linked to the
// object is then worked through a nested call.
void UpdateObjectEffects(const ObjectEffectsEntry& entry, vur::ziz::WorldContainer& world,
                         TokenSet& processed, TokenSet& deformed, const StillValid& valid, double dt,
                         double t, TextRetention& text, FX::ShapeEffectList& shapes) {
    const ObjectRef& ref = entry.ref;
    vur::ziz::GameObject* o = ref.Get();
    if (!Containers::IsLive(&world) || !o || !Workable(ref, o))
        return;
    const std::uint32_t kind = o->VisualKind();
    if (kind == 1 || (kind == 0 && !HasAnyEffect(*o)))
        return;
    if (!processed.insert(ref.token).second) {
        // The earlier visit may have ended before deforming, for example because its caller's test
        // failed after event 0. DeformationStep does nothing if the object has already had its
        // turn.
        if (valid())
            DeformationStep(ref, *o, world, deformed, dt, t);
        return;
    }
    // An object without a visual of its own gets its trails and shape effects run but no events.
    if (kind == 0) {
        Components::UpdateTrails(o, dt, t, ref.bone != 0);
        vur::ziz::RenderManagerNode::UpdateObjectTrails(o);
        FX::RestartShapeEffects(shapes, o);
        return;
    }
    // Remembered so that event 1 goes only to the AI instance that was there for event 0; an
    // instance exchanged during the work does not get it.
    const AI::Instance* instance = o->aiInstance;
    SendEvent(o, 0);
    auto stillHere = [&] { return Containers::IsLive(&world) && ref.Get() == o && Workable(ref, o); };
    if (stillHere() && valid()) {
        Components::UpdateTrails(o, dt, t, ref.bone != 0);
        vur::ziz::RenderManagerNode::UpdateObjectTrails(o);
        FX::RestartShapeEffects(shapes, o);
        AdvanceTextVisual(*o, text);
        if (kind == 2)
            StepFixedRateEffects(*o, dt);
        DeformationStep(ref, *o, world, deformed, dt, t);
        StepValueAnimators(*o, dt, t);
        // Kind-3 objects receive event 0 but not event 1 from this function.
        if (kind == 2 && o->aiInstance == instance)
            SendEvent(o, 1);
    }
    // The emitter object that the object's particle visual names follows it.
    if (!ref.linkedObject)
        return;
    // The linked object depends on its owner: it is worked only while the owner still passes its
    // own tests, has the same render data and still names this object as its emitter.
    auto linkedStillHere = [&] {
        vur::ziz::GameObject* linked = ref.linkedObject.get();
        return Live(linked) && Objects::TokenOf(linked) == ref.linkedToken && Containers::IsLive(&world) &&
               stillHere() && o->visual && o->visual->sharedRenderData == ref.visualResource &&
               o->LinkedEmitterObject() == linked && valid();
    };
    if (!linkedStillHere())
        return;
    ObjectEffectsEntry linkedEntry{ObjectRef{},
                                   std::pmr::vector<ObjectRef>(entry.bones.get_allocator()),
                                   std::pmr::vector<ModelInstanceRecord>(entry.bones.get_allocator()),
                                   nullptr,
                                   nullptr,
                                   0};
    // The reference is filled in by hand instead of through ObjectRef::Make, so it has no linked
    // object of its own and the nested call goes no deeper. The node mark lets a hidden emitter
    // object be worked, and the linked mark keeps it out of DeformationStep.
    linkedEntry.ref.object = ref.linkedObject;
    linkedEntry.ref.token = ref.linkedToken;
    linkedEntry.ref.node = 1;
    linkedEntry.ref.linked = 1;
    UpdateObjectEffects(linkedEntry, world, processed, deformed, linkedStillHere, dt, t, text, shapes);
}

// Works in three stages: it gathers entries from the draw list and the node lists, collects the
// tokens of the bones that models will handle, then updates the entries in order. A world is done
// once per context, so a second call with the same one returns at once.
void RunObjectEffectsPass(EffectsStepContext& c, vur::ziz::WorldContainer& w) {
    if (!Containers::IsLive(&w))
        return;
    // Keeps the world allocated to the end of the call, because the live tests and the entries'
    // node-list pointers go on reading it after events have been sent.
    const std::shared_ptr<vur::ziz::WorldContainer> keep = Containers::SharedFromPointer(&w);
    if (!c.worlds.insert(Containers::TokenOf(&w)).second)
        return;
    auto worldLive = [&] { return Containers::IsLive(&w); };

    std::pmr::vector<ObjectEffectsEntry> entries(&c.memory);
    entries.reserve(w.drawList.size());
    for (std::size_t i = 0; i < w.drawList.size(); ++i) {
        if (!w.drawList[i].IsValid())
            continue;
        ObjectEffectsEntry entry = ObjectEffectsEntry::Make(w.drawList[i].object, i, &c.memory);
        if (entry.ref.Get())
            entries.push_back(std::move(entry));
    }
    // The order counts when one object appears in several lists: the draw list comes first, then
    // the node lists 0, 2 and 1, and the first entry that is worked marks the object as processed
    // for the rest.
    for (const int listIndex : {0, 2, 1}) {
        const NodeList& list = w.nodeLists[listIndex];
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::shared_ptr<vur::ziz::RenderManagerNode>& node = list[i];
            if (!node || !NodeShowsObject(*node))
                continue;
            ObjectEffectsEntry entry = ObjectEffectsEntry::Make(node->objectCopy.target, i, &c.memory);
            if (!entry.ref.Get())
                continue;
            // Marks the object as reached through a node, so that Workable accepts it even when
            // its hidden state is set.
            entry.ref.node = 1;
            entry.node = node;
            entry.nodeList = &list;
            entries.push_back(std::move(entry));
        }
    }

    auto eligible = [&](const ObjectEffectsEntry& q) {
        const vur::ziz::GameObject* o = q.ref.Get();
        return o && Workable(q.ref, o) && ObjectEffectsEntry::StillListed(q, w);
    };
    // Holds the bones of the models that are eligible now. A bone that also has an entry of its
    // own is skipped in the main loop, so it is not worked apart from its model, before
    // FollowOwner has been called for it.
    TokenSet boneKeys(&c.memory);
    PrepareSet(boneKeys);
    std::size_t boneCount = 0;
    for (const ObjectEffectsEntry& q : entries) {
        if (!eligible(q))
            continue;
        for (const ObjectRef& bone : q.bones)
            if (bone.token) {
                boneKeys.insert(bone.token);
                ++boneCount;
            }
    }
    c.processed.reserve(entries.size() + boneCount);

    for (const ObjectEffectsEntry& q : entries) {
        if (!worldLive())
            break;
        vur::ziz::GameObject* o = q.ref.Get();
        if (!o || !ObjectEffectsEntry::StillListed(q, w) || boneKeys.count(q.ref.token))
            continue;
        // Bones shown by model instances come before the owner's own work. This step sends events,
        // so the owner's eligibility is tested after it.
        if (!q.modelInstances.empty())
            UpdateModelInstanceBones(c, w, q);
        if (!eligible(q))
            continue;
        auto listed = [&] { return ObjectEffectsEntry::StillListed(q, w); };
        if (o->VisualKind() != 1) {
            UpdateObjectEffects(q, w, c.processed, c.deformed, listed, c.stepSeconds, c.gameTime, c.text,
                                c.shapes);
            continue;
        }
        if (!c.processed.insert(q.ref.token).second)
            continue;
        const AI::Instance* instance = o->aiInstance;
        SendEvent(o, 0);
        // The owner is tested again before each bone, and the loop ends as soon as it fails. A
        // bone that is no longer part n is only skipped, and the remaining bones still get their
        // turn.
        for (std::size_t n = 0; n < q.bones.size(); ++n) {
            if (!worldLive() || !eligible(q))
                break;
            const ObjectRef& boneRef = q.bones[n];
            vur::ziz::GameObject* bone = boneRef.Get();
            const std::vector<vur::ziz::GameObject*>& parts = o->animation.partList.parts;
            if (!bone || n >= o->ActiveBoneCount() || n >= parts.size() || parts[n] != bone)
                continue;
            // The call comes before the bone's effects so that they run after the bone has
            // followed its owner for this step.
            bone->FollowOwner(o, static_cast<std::uint32_t>(n));
            ObjectEffectsEntry boneEntry{boneRef,
                                         std::pmr::vector<ObjectRef>(&c.memory),
                                         std::pmr::vector<ModelInstanceRecord>(&c.memory),
                                         nullptr,
                                         nullptr,
                                         n};
            auto boneValid = [&] {
                const std::vector<vur::ziz::GameObject*>& now = o->animation.partList.parts;
                return eligible(q) && n < now.size() && now[n] == bone;
            };
            UpdateObjectEffects(boneEntry, w, c.processed, c.deformed, boneValid, c.stepSeconds, c.gameTime,
                                c.text, c.shapes);
        }
        // A model that dropped out while its bones were worked gets neither its own trails nor
        // event 1.
        if (!eligible(q))
            continue;
        Components::UpdateTrails(o, c.stepSeconds, c.gameTime, false);
        vur::ziz::RenderManagerNode::UpdateObjectTrails(o);
        FX::RestartShapeEffects(c.shapes, o);
        if (o->aiInstance == instance)
            SendEvent(o, 1);
    }
}

} // namespace Engine::World

namespace vur::ziz {

// Sorts objects by what they show: 0 for nothing, 1 for an animated model without a visual of its
// own, 2 for meshes and levels, 3 for text, particles, items and type 13. The visual is tested
// before the animated flag, so an animated object that has a visual with an empty tree gives 0,
// not 1. Without the hierarchy byte the answer is 0 whatever else is set.
std::uint32_t GameObject::VisualKind() const {
    if (!hierarchyFlag)
        return 0;
    if (!(flagWord & ObjectFlags::Visual) || !visual)
        return (flagWord & ObjectFlags::Animated) ? 1 : 0;
    const Engine::Resource::GraphicObject* first = visual->graphicTree;
    if (!first)
        return 0;
    switch (first->type) {
    case Engine::Resource::GraphicMesh:
    case Engine::Resource::GraphicLevels:
        return 2;
    case Engine::Resource::GraphicTextVisual:
    case Engine::Resource::GraphicParticles:
    case Engine::Resource::GraphicItems:
    case Engine::Resource::GraphicType13:
        return 3;
    default:
        return 0;
    }
}

GameObject* GameObject::LinkedEmitterObject() const {
    // The type test must come before the cast to a particle definition below. The result is a bare
    // pointer, which the callers test for liveness before they use the object.
    if (!visual || !visual->graphicTree || visual->graphicTree->type != Engine::Resource::GraphicParticles)
        return nullptr;
    // The particle template object of a system with template effects (primary flag bit 28) while its
    // runtime runs an instance.
    const Engine::FX::Particles::Runtime* runtime = visual->emitterSet.get();
    const auto* definition = static_cast<const Engine::FX::Particles::Definition*>(visual->graphicTree);
    if (!runtime || !runtime->live || runtime->instances.empty() || !definition->templateObject ||
        !(definition->flagsA & 0x10000000))
        return nullptr;
    return definition->templateObject;
}

} // namespace vur::ziz
