/*
 * Draws halo sprites attached to their owner objects, in one of two ways chosen by the halo
 * occlusion setting. With it on, Register collects the frame's halos, and DrawRegistered later
 * measures them with pairs of occlusion queries and draws them at the strength of their visible
 * share. With it off, DrawOrQueue draws a halo at once or stores a record that DrawQueuedFor draws
 * for its container. Both ways keep their state in the context's haloOcclusion and refer to
 * modifiers by address, so a modifier must stay alive and in place until its draw is done.
 */
#include "render/dx9/halos/Halo.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/config/Settings.h"
#include "render/VisualState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/world/ViewBlock.h"
#include "render/scene/ModifierPayloads.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <bit>
#include <cmath>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;
namespace C = World::Components;

constexpr std::uint32_t HaloModifierKind = 32;

bool HaloOcclusionSetting() {
    return Config::CurrentSettings().video.haloOcclusionEnabled;
}

// Null for a modifier of another kind, which keeps its payload from being read as the wrong type;
// callers use the null as their test for a halo.
const C::HaloController* HaloOf(const C::Modifier& modifier) {
    return modifier.kind == HaloModifierKind ? C::PayloadAs<C::HaloController>(modifier) : nullptr;
}

Math::Vec3 HaloBaseOffset(const C::HaloController& halo) {
    // The fields hold the bits of floats, so they are reinterpreted and not converted: 0x3F800000
    // reads as 1.0, while a numeric cast would give 1065353216.
    return {std::bit_cast<float>(halo.field5), std::bit_cast<float>(halo.field6), std::bit_cast<float>(halo.field7)};
}

float HaloPull(const C::HaloController& halo) {
    return std::bit_cast<float>(halo.field10);
}

void SetDepthFunction(PcRenderContext* context, D3DCMPFUNC function) {
    DeviceState::SetRenderState(context->device, D3DRS_ZFUNC, static_cast<std::uint32_t>(function));
}

// The owner's world transform pushed on the renderer's stack (and made current) for one halo draw, taken
// off again at the end.
class OwnerTransformScope {
public:
    OwnerTransformScope(PcRenderContext* context, const vur::ziz::GameObject& owner) : context_(context) {
        const World::TransformValue world = VisualState::WorldTransform(owner, FrameViewBlock(context));
        position_ = world.matrix.Translation();
        // A refused push is remembered, so that the destructor does not take off an entry this
        // scope never added.
        pushed_ = PcRenderContext::PushTransform(context, world.matrix, world.flags) != 0;
        PcRenderContext::ApplyTopTransform(context);
    }
    ~OwnerTransformScope() {
        if (!pushed_)
            return;
        // Index 0 is the bottom of the stack, and the index must not go below it.
        if (context_->transformStack.top != 0)
            --context_->transformStack.top;
        // Lowering the index does not by itself change the current transform; it has to be applied
        // again for the draws that follow.
        PcRenderContext::ApplyTopTransform(context_);
    }
    // A copy would pop the same entry a second time.
    OwnerTransformScope(const OwnerTransformScope&) = delete;
    OwnerTransformScope& operator=(const OwnerTransformScope&) = delete;
    const Math::Vec3& OwnerPosition() const { return position_; }

private:
    PcRenderContext* context_;
    Math::Vec3 position_;
    bool pushed_ = false;
};

void TakeStackTop(const PcRenderContext* context, HaloDrawRecord& record) {
    // Reads whatever is on top, so it must run while the owner's OwnerTransformScope is alive. The
    // record carries the transform along because a queued halo is drawn after the pop.
    const auto& stack = context->transformStack;
    record.world = stack.values[stack.top];
    record.worldFlags = stack.flags[stack.top];
}

// The occlusion path's draw: the sprite at the halo's base offset under its owner, the colour scaled by
// the intensity, pulled toward the camera by the renderer's current halo depth offset.
void DrawMeasuredHalo(PcRenderContext* context, const C::Modifier& modifier, float intensity, float size,
                      D3DCMPFUNC depthFunction) {
    const C::HaloController* halo = HaloOf(modifier);
    if (!halo || !modifier.owner)
        return;
    OwnerTransformScope owner(context, *modifier.owner);
    HaloDrawRecord record;
    record.object = modifier.context ? modifier.context : modifier.owner;
    record.modifier = &modifier;
    record.sprite = ReadFlareParameters(&modifier);
    record.image = C::ModifierGraphicTree(modifier);
    TakeStackTop(context, record);
    record.position = HaloBaseOffset(*halo);
    const std::uint32_t colour = FlareColour(record.sprite, intensity, true, NextFlareFlicker(HaloRandomState()));
    DrawSprite(context, record, size, colour, depthFunction,
               SpriteOptions{context->haloOcclusion.depthOffset, true});
}

bool CreateQueries(IDirect3DDevice9* device, HaloQueryEntry& entry) {
    // Stops at the first failure and leaves the queries already made in the entry, for the caller
    // to release.
    for (std::size_t i = 0; i < Halo::PairsInFlight; ++i)
        if (FAILED(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &entry.allPass[i])) ||
            FAILED(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &entry.depthTested[i])))
            return false;
    return true;
}

void ReleaseQueries(HaloQueryEntry& entry) {
    // Empty slots are skipped and released ones set to null, so a half-filled entry can be passed
    // and a second call does nothing.
    for (IDirect3DQuery9*& query : entry.allPass)
        if (query)
            query->Release(), query = nullptr;
    for (IDirect3DQuery9*& query : entry.depthTested)
        if (query)
            query->Release(), query = nullptr;
}

// One query round a draw of the halo.
void MeasureOnce(PcRenderContext* context, const C::Modifier& modifier, IDirect3DQuery9* query, float size,
                 D3DCMPFUNC depthFunction) {
    SetDepthFunction(context, depthFunction);
    query->Issue(D3DISSUE_BEGIN);
    // Intensity 0 does not disturb the measurement, because an occlusion query counts the samples
    // that pass the depth test and not their colour.
    DrawMeasuredHalo(context, modifier, 0.0f, size, depthFunction);
    query->Issue(D3DISSUE_END);
}

} // namespace

namespace Halo {

void Register(PcRenderContext* context, const C::Modifier& modifier) {
    const C::HaloController* halo = HaloOf(modifier);
    if (!context || !context->device || !halo || !halo->flag || !HaloOcclusionSetting())
        return;
    HaloOcclusion& halos = context->haloOcclusion;
    const auto key = reinterpret_cast<std::uintptr_t>(&modifier);
    // The queries are made on the first registration and kept from frame to frame while the halo
    // goes on being registered.
    if (!halos.entries.contains(key)) {
        HaloQueryEntry entry;
        if (!CreateQueries(context->device, entry)) {
            ReleaseQueries(entry);
            Log::Warn("render: the occlusion queries of a halo could not be made");
            return;
        }
        // The map's copy now owns the queries, so the local entry must not release them;
        // DrawRegistered does so once the halo is no longer registered.
        halos.entries.emplace(key, entry);
    }
    // Keyed by address, so registering a modifier twice in one frame still gives one draw.
    halos.registered[key] = &modifier;
}

bool PrepareDrawRecord(PcRenderContext* context, const C::Modifier& modifier, const Math::Vec3& ownerPosition,
                       HaloDrawRecord& record) {
    // The owner's transform must already be on top of the stack, as DrawOrQueue arranges. When the
    // result is false the record may be partly filled and must not be drawn.
    const C::HaloController* halo = HaloOf(modifier);
    if (!context || !halo)
        return false;
    record.object = modifier.context ? modifier.context : modifier.owner;
    record.modifier = &modifier;
    record.sprite = ReadFlareParameters(&modifier);
    record.image = C::ModifierGraphicTree(modifier);
    if (!record.sprite.hasMaterial)
        return false;
    const Math::Vec3 eye = FrameViewBlock(context).transform.matrix.Translation();
    const Math::Vec3 toward = eye - ownerPosition;
    const float length = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
    // A camera exactly at the owner gives no direction, so the pull is dropped instead of dividing
    // by zero. With the eye at (0, 0, 10), the owner at the origin and a pull of 2, the direction
    // is (0, 0, 1) and the position becomes the base offset plus (0, 0, 2).
    const Math::Vec3 direction = length != 0.0f ? toward * (1.0f / length) : Math::Vec3{};
    record.position = HaloBaseOffset(*halo) + direction * HaloPull(*halo);
    TakeStackTop(context, record);
    record.colour = FlareColour(record.sprite, 1.0f, false, NextFlareFlicker(HaloRandomState()));
    return true;
}

void DrawRecord(PcRenderContext* context, const HaloDrawRecord& record) {
    if (!context)
        return;
    const int times = Core::CurrentGame() == 2 ? 2 : 1;
    for (int i = 0; i < times; ++i)
        DrawSprite(context, record, record.sprite.size, record.colour, D3DCMP_LESSEQUAL, SpriteOptions{});
}

void DrawOrQueue(PcRenderContext* context, const C::Modifier& modifier, bool queue) {
    // Steps aside while the setting is on, since DrawRegistered then draws the halos and they
    // would otherwise appear twice.
    if (HaloOcclusionSetting() || !context || !context->device || !modifier.owner || !HaloOf(modifier))
        return;
    OwnerTransformScope owner(context, *modifier.owner);
    HaloDrawRecord record;
    if (!PrepareDrawRecord(context, modifier, owner.OwnerPosition(), record))
        return;
    // Outside a scene the record has to wait, even when the caller did not ask for queueing.
    if (queue || !context->inScene)
        context->haloOcclusion.queue.push_back(record);
    else
        DrawRecord(context, record);
}

void DrawQueuedFor(PcRenderContext* context, const vur::ziz::GameObject* container) {
    if (!context || !context->device || !context->inScene || !container)
        return;
    std::vector<HaloDrawRecord>& queue = context->haloOcclusion.queue;
    // Draws the matches and closes the gaps in one walk, keeping the order of the rest. For
    // container A, a queue of A, B, A, C draws the first and third, moves B to 0 and C to 1, and
    // is cut to 2. kept cannot pass i, so no unread record is overwritten.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (queue[i].object == container)
            DrawRecord(context, queue[i]);
        else
            queue[kept++] = queue[i];
    }
    queue.resize(kept);
}

void UpdateVisibility(PcRenderContext* context, const C::Modifier& modifier, HaloQueryEntry& entry) {
    const C::HaloController* halo = HaloOf(modifier);
    if (!context || !halo)
        return;
    // The slots form a ring: new pairs go in at issueSlot and the oldest is read at readSlot. When
    // all pairs are waiting for results none is issued, as that would restart a query not yet
    // read.
    if (entry.inFlight < PairsInFlight) {
        const float querySize = std::bit_cast<float>(halo->field3);
        // DrawMeasuredHalo reads the offset from the context, so it has to be set before the two
        // measuring draws.
        context->haloOcclusion.depthOffset = -HaloPull(*halo);
        MeasureOnce(context, modifier, entry.allPass[entry.issueSlot], querySize, D3DCMP_ALWAYS);
        MeasureOnce(context, modifier, entry.depthTested[entry.issueSlot], querySize, D3DCMP_LESSEQUAL);
        entry.issueSlot = static_cast<std::uint8_t>((entry.issueSlot + 1) % PairsInFlight);
        ++entry.inFlight;
    }
    DWORD all = 0;
    DWORD passed = 0;
    // Without the flush flag GetData returns at once, with S_FALSE while the result is pending, so
    // drawing does not wait for the GPU.
    const HRESULT first = entry.allPass[entry.readSlot]->GetData(&all, sizeof all, 0);
    const HRESULT second = entry.depthTested[entry.readSlot]->GetData(&passed, sizeof passed, 0);
    // Both halves of the pair are needed. Until then the slot stays put for the next call and the
    // previous fraction remains in use.
    if (first != S_OK || second != S_OK)
        return;
    // With 400 samples in the first query and 100 in the depth-tested one the fraction is 0.25; a
    // sprite that covers no samples counts as hidden.
    entry.fraction = all != 0 ? static_cast<float>(passed) / static_cast<float>(all) : 0.0f;
    // Cannot drop below zero, because a call that finds no pair in flight issues one first.
    --entry.inFlight;
    entry.readSlot = static_cast<std::uint8_t>((entry.readSlot + 1) % PairsInFlight);
}

void DrawRegistered(PcRenderContext* context) {
    vur::render::JournalStep("halos");
    if (!context)
        return;
    HaloOcclusion& halos = context->haloOcclusion;
    // The set names modifiers of this frame only; it never outlives the frame.
    std::map<std::uintptr_t, const C::Modifier*> registered;
    // Swapped out before the checks below, so that an early return also leaves the set empty for
    // the next frame.
    registered.swap(halos.registered);
    if (!context->device || !context->inScene || !HaloOcclusionSetting() || registered.empty())
        return;
    SetDepthFunction(context, D3DCMP_ALWAYS);
    for (const auto& [key, modifier] : registered) {
        // Register adds the query entry before it registers the modifier, so the subscript is
        // meant to find an entry and not to create one.
        HaloQueryEntry& entry = halos.entries[key];
        UpdateVisibility(context, *modifier, entry);
        // The second measuring draw leaves the depth function at less-or-equal, so it is set again
        // for the visible draw.
        SetDepthFunction(context, D3DCMP_ALWAYS);
        const C::HaloController* halo = HaloOf(*modifier);
        DrawMeasuredHalo(context, *modifier, entry.fraction, std::bit_cast<float>(halo->field4), D3DCMP_ALWAYS);
    }
    // Later draws get the less-or-equal depth test back.
    SetDepthFunction(context, D3DCMP_LESSEQUAL);
    // Entries of halos not registered this frame give up their queries and their fraction; such a
    // halo starts measuring afresh if it comes back.
    for (auto it = halos.entries.begin(); it != halos.entries.end();) {
        if (registered.contains(it->first)) {
            ++it;
            continue;
        }
        ReleaseQueries(it->second);
        // erase returns the next entry, since the erased iterator can no longer be advanced.
        it = halos.entries.erase(it);
    }
}

float VisibleFraction(const PcRenderContext* context, const C::Modifier& modifier) {
    if (!context)
        return 0.0f;
    const auto it = context->haloOcclusion.entries.find(reinterpret_cast<std::uintptr_t>(&modifier));
    // The result is the last finished measurement, which can be some frames old; a halo without an
    // entry counts as hidden.
    return it == context->haloOcclusion.entries.end() ? 0.0f : it->second.fraction;
}

} // namespace Halo

} // namespace Engine::Render::DX9
