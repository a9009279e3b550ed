// The current world's view as scripts drive it: the camera object, the field of view (set at once, along
// a value key, or recorded for the rewind), the projection of a world point into the viewport, and two
// values of the screen effects (the letterbox share and the third game's pulsing highlight). Only view
// index 0 exists: with a current world any other index throws the out-of-range error labelled with the
// native's name. Every row but the letterbox pair puts the selection back to the running pair.
#include "ai/machine/Fatal.h"
#include "ai/natives/Adapter.h"
#include "ai/natives/NativeState.h"
#include "ai/natives/objects/ObjectTarget.h"
#include "ai/natives/visual/VisualNativeRows.h"
#include "ai/objects/ObjectLookups.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "fx/screen/ScreenState.h"
#include "render/ReferenceRecord.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/rewind/Rewind.h"
#include "world/view/ViewProjection.h"
#include "world/view/WorldView.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using vur::ziz::WorldContainer;

constexpr float DefaultFov = 0.71f;
constexpr float FarFromCapture = 0.02f;
constexpr float BehindCamera = 2147483648.0f;

WorldContainer* CurrentWorld() {
    return World::Session().currentWorld;
}

void CheckView(std::int32_t view, const char* label) {
    World::CheckWorldViewIndex(static_cast<std::uint32_t>(view), label);
}

float DefaultedFov(float fov, bool defaulted) {
    return fov == 0.0f && defaulted ? DefaultFov : fov;
}

void Capture(std::int32_t view) {
    World::Rewind::CaptureWorldViewFov(ObjectFromToken(Designated.slot[0]), static_cast<std::uint32_t>(view));
}

ObjectRef SetWorldViewCamera(std::int32_t view, Selected selected) {
    WorldContainer* world = CurrentWorld();
    if (!world)
        return {};
    CheckView(view, "SetWorldViewCamera");
    vur::ziz::GameObject* previous = world->view.cameraObject;
    world->view.cameraObject = Objects::Live(selected);
    return Objects::RefOf(previous);
}

ObjectRef GetWorldViewCamera(std::int32_t view) {
    WorldContainer* world = CurrentWorld();
    if (!world) {
        Log::Error("GetWorldViewCamera requires a current world");
        EndAfterFatalLine("GetWorldViewCamera requires a current world");
    }
    CheckView(view, "GetWorldViewCamera");
    return Objects::RefOf(world->view.cameraObject);
}

float GetWorldViewFov(std::int32_t view) {
    WorldContainer* world = CurrentWorld();
    if (!world)
        return 0.0f;
    CheckView(view, "GetWorldViewFov");
    return world->view.fov;
}

// The block's view transform (world to camera) applied to a point: rows scaled by their axis's scale with
// the scale flag, the unit axes with neither the rotation nor the scale flag.
Vec3 ToCamera(const World::ViewFrame& frame, const Vec3& p) {
    const bool axes = frame.flags.hasRotation || frame.flags.hasScale;
    Vec3 v{frame.inverse[3][0], frame.inverse[3][1], frame.inverse[3][2]};
    const float in[3] = {p.x, p.y, p.z};
    for (int r = 0; r < 3; ++r) {
        Vec3 row = axes ? Vec3{frame.inverse[r][0], frame.inverse[r][1], frame.inverse[r][2]}
                        : Vec3{r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f};
        if (frame.flags.hasScale)
            row = row * frame.inverse[r][3];
        v = v + row * in[r];
    }
    return v;
}

Vec3 ProjectWorldPointToWorldViewViewport(std::int32_t view, Vec3 point) {
    WorldContainer* world = CurrentWorld();
    World::ViewProjection* projection = world ? world->view.projection : nullptr;
    if (!projection)
        return {};
    CheckView(view, "ProjectWorldPointToWorldViewViewport");
    std::memcpy(projection->frameSnapshot, projection->frame.inverse, sizeof projection->frameSnapshot);
    const Vec3 v = ToCamera(projection->frame, point);
    const float w = v.z;
    const bool perspective = projection->perspective != 0;
    if (perspective && w <= 0.0f)
        return {BehindCamera, BehindCamera, BehindCamera};
    float sx = projection->horizontalScale * v.x;
    float sy = projection->verticalScale * v.y;
    if (perspective) {
        sx /= w;
        sy /= w;
    }
    if (sx == BehindCamera || sy == BehindCamera)
        return {BehindCamera, BehindCamera, 1.0f / w};
    return {sx / static_cast<float>(projection->centreX) + 0.5f,
            sy / static_cast<float>(projection->centreY) + 0.5f, 1.0f / w};
}

// Inside a running value key of some length: the share of the key elapsed; else -1.
double ValueKeyShare() {
    const Animation::SteppingContext& context = Animation::Context();
    if (!context.key || !context.channelState || context.key->duration == 0)
        return -1.0;
    return context.channelState->time / (context.key->duration / 60.0);
}

void SetInterpolatedWorldViewFov(std::int32_t view, float from, float to) {
    WorldContainer* world = CurrentWorld();
    if (!world)
        return;
    const double share = ValueKeyShare();
    const float fov = share < 0.0 ? to : static_cast<float>(share * (to - from) + from);
    CheckView(view, "SetInterpolatedWorldViewFov");
    world->SetFov(fov);
}

// With a current world: a field of view of 0 becomes the default (when it does), the view is checked
// and the field of view set. Whether it changed; false without a world.
bool SetFovOfView(std::int32_t view, float fov, bool defaulted) {
    WorldContainer* world = CurrentWorld();
    if (!world)
        return false;
    CheckView(view, "SetWorldViewFov");
    return world->SetFov(DefaultedFov(fov, defaulted));
}

void SetWorldViewFov(std::int32_t view, float fov) {
    const int game = Core::CurrentGame();
    float& last = LastCapturedFov();
    fov = DefaultedFov(fov, game != 0);
    const bool far = std::fabs(last - fov) > FarFromCapture;
    if (!SetFovOfView(view, fov, false) || game == 0 || (game == 2 && !far))
        return;
    Capture(view);
    if (game == 2)
        last = fov;
}

void SetWorldViewFovUnrecorded(std::int32_t view, float fov) {
    SetFovOfView(view, fov, true);
}

void SetWorldViewFovRecorded(std::int32_t view, float fov) {
    if (!CurrentWorld())
        return;
    SetFovOfView(view, fov, true);
    Capture(view);
    if (Core::CurrentGame() == 2)
        LastCapturedFov() = DefaultedFov(fov, true);
}

void SetLetterbox(float fraction) {
    if (FX::ScreenEffects::ActiveFlag())
        FX::ScreenEffects::CurrentState().letterboxFraction = fraction;
}

float GetLetterbox() {
    return FX::ScreenEffects::ActiveFlag() ? FX::ScreenEffects::CurrentState().letterboxFraction : 0.0f;
}

// The texture slot a reference names: a list stands for its first record (in the first two games only
// when it holds one), which must hold texture elements; the first element's first 16 bits are the slot.
std::int32_t HighlightSlot(vur::ziz::GameObject* object, std::int32_t texture) {
    const Render::ReferenceRecord* r = ResolveResourceRef(object, static_cast<std::uint32_t>(texture));
    if (r && r->kind == Render::ReferenceListKind)
        r = r->list.empty() ? nullptr : r->list.front();
    if (!r || r->kind != Render::ReferenceElementsKind || r->elements.empty())
        return -1;
    std::uint16_t slot = 0;
    std::memcpy(&slot, r->elements.front().data(), sizeof slot);
    return slot;
}

void SetPulsingHighlight(std::int32_t frames, std::int32_t colour, std::int32_t texture, Selected selected) {
    const std::int32_t slot = texture != 0 ? HighlightSlot(Objects::Live(selected), texture) : -1;
    if (Core::CurrentGame() != 2 || !FX::ScreenEffects::ActiveFlag())
        return;
    Render::PulsingOverlay& h = FX::ScreenEffects::CurrentState().pulsingHighlight;
    const double asFloat = static_cast<float>(colour);
    const std::uint32_t bits = asFloat >= -2147483648.0 && asFloat < 2147483648.0
                                   ? static_cast<std::uint32_t>(static_cast<std::int32_t>(asFloat))
                                   : 0u;
    for (int i = 0; i < 3; ++i)
        h.colour[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    if (slot >= 0) {
        h.active = 1;
        h.slot = slot;
        h.fadeLevel = 0.0f;
    }
    const float steps = slot < 0 ? -static_cast<float>(frames) : static_cast<float>(frames);
    h.fadeSpeed = 255.0f / steps;
    h.colour[3] = h.fadeSpeed < 0.0f ? 0xFF : 0;
}

constexpr NativeRow WorldViewTable[] = {
    Row<SetWorldViewCamera, Selection::Reset>(12500),
    Row<GetWorldViewCamera, Selection::Reset>(12504),
    Row<SetWorldViewFov, Selection::Reset>(12505),
    Row<GetWorldViewFov, Selection::Reset>(12506),
    Row<ProjectWorldPointToWorldViewViewport, Selection::Reset>(12511),
    Row<SetInterpolatedWorldViewFov, Selection::Reset>(12518),
    Row<SetWorldViewFovUnrecorded, Selection::Reset>(12524),
    Row<SetWorldViewFovRecorded, Selection::Reset>(12525),
    Row<SetLetterbox, Selection::Untouched>(8028),
    Row<GetLetterbox, Selection::Untouched>(8029),
    Row<SetPulsingHighlight, Selection::Reset>(15610, Game2),
};

} // namespace

NativeRows WorldViewRows() {
    return WorldViewTable;
}

} // namespace Engine::AI::Natives
