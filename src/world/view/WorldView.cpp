/*
 * Works out what the view shows: the angle of the projection, the camera matrix, and which objects
 * of the draw list are culled. SetFov stores the requested angle, copies the camera's placement
 * and passes the angle from EffectiveFov to the projection, which may widen or narrow it by the
 * player's setting. The container's UpdateObjectViewState feeds each object's previous bytes
 * through the free function of the same name and writes the result back, so one call's sizes steer
 * the next. BindWorldTextures compares the session's view world with the process-wide binding and
 * resolves textures only on a change or on request.
 */
#include "world/view/WorldView.h"

#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "ai/machine/ValueTypes.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/VisualState.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/TextureStore.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/view/ViewProjection.h"
#include "world/view/WorldTextures.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>

namespace Engine::World {
namespace {

// In degrees. It equals 1.4 radians, whose half is the 0.7 in EffectiveFov, so this setting would
// scale by a factor of 1.
constexpr float DefaultFovSetting = 80.21409f;
constexpr std::uint16_t IntType = 33;
constexpr std::uint16_t ObjectReferenceType = 40;

// A one-element variable of the type found by its name hash in the instance's model, when its 4-byte
// value lies inside the live buffer.
std::optional<std::int32_t> ReadVariable(const AI::Instance& instance, std::uint32_t hash,
                                         std::uint16_t type) {
    if (!instance.model || !instance.model->variableSet)
        return std::nullopt;
    const AI::VariableSet& set = *instance.model->variableSet;
    // Descriptors and name ids are matched by index, so the shorter array sets the limit. The
    // first matching name decides: if its type or count is wrong, later entries are not tried.
    for (std::size_t i = 0; i < set.descriptors.size() && i < set.nameIds.size(); ++i) {
        if (set.nameIds[i] != hash)
            continue;
        const AI::VariableDescriptor& d = set.descriptors[i];
        // In a prepared model the type field has to go through AI::TypeCode; before that it holds
        // the code itself.
        const std::uint16_t code = instance.model->prepared ? AI::TypeCode(d.type) : d.type;
        if (code != type || d.Count() != 1)
            return std::nullopt;
        // Added in 64 bits, so a large offset cannot wrap round to a small one and pass the bounds
        // test. A value at 96 needs a buffer of at least 100 bytes.
        const std::uint64_t at = static_cast<std::uint64_t>(d.offset) + d.HeaderBytes();
        if (at + 4 > instance.liveVariables.size())
            return std::nullopt;
        std::int32_t value = 0;
        std::memcpy(&value, instance.liveVariables.data() + at, 4);
        return value;
    }
    return std::nullopt;
}

// Whether the camera's script asks for the player's field of view to apply to what it shows.
bool CameraTakesFovSetting(const vur::ziz::GameObject* camera) {
    if (!camera || !camera->aiInstance)
        return false;
    const AI::Instance& ai = *camera->aiInstance;
    // A variable that is missing or of another type counts as a mismatch, whatever value is asked
    // for.
    auto is = [&](std::uint32_t hash, std::int32_t value) {
        const std::optional<std::int32_t> v = ReadVariable(ai, hash, IntType);
        return v && *v == value;
    };
    switch (Core::App().gameIndex) {
    case 0:
        // All four groups must hold. In the last one a value of 0 is enough by itself, while a
        // value of 1 also needs the other variable to be 8.
        return is(0x8E753709, 1) && is(0x27B16FDB, 1) && (is(0x44D72408, 0) || is(0x44D72408, 3)) &&
               (is(0x9FE38D25, 0) || (is(0x9FE38D25, 1) && is(0xF13A26A8, 8)));
    case 1: {
        const std::optional<std::int32_t> v = ReadVariable(ai, 0x44D72408, IntType);
        // The variable must exist: a failed read gives false, not "different from 3".
        return v && *v != 3;
    }
    case 2: {
        const std::optional<std::int32_t> v = ReadVariable(ai, 0xB8F4640A, ObjectReferenceType);
        return v && *v == 0;
    }
    default:
        return false;
    }
}

} // namespace

void CheckWorldViewIndex(std::uint32_t index, const char* label) {
    if (index == 0)
        return;
    // A null label becomes an empty one, since building a std::string from a null pointer is
    // undefined.
    throw std::out_of_range(std::string(label ? label : "") + ": world view index " + std::to_string(index) +
                            " is unsupported; only index 0 exists");
}

ObjectViewBytes UpdateObjectViewState(const vur::ziz::GameObject& object, ViewTransformMode mode,
                                      std::int32_t threshold, const ViewFrustum& frustum,
                                      ObjectViewBytes bytes) {
    // Only the culled byte changes here; the previous size is kept, unlike in the forced-hidden
    // case below, which clears it.
    if (!object.state.active || object.state.ownTransform) {
        bytes.culled = 1;
        return bytes;
    }
    if (bytes.forcedHidden) {
        bytes.projectedSize = 0;
        bytes.culled = 1;
        return bytes;
    }
    const TransformValue transform = mode == ViewTransformMode::Interpolated
                                         ? Render::VisualState::InterpolatedTransform(object)
                                         : object.worldTransform;
    const Math::Vec3 d = transform.matrix.Translation() - frustum.eye;
    // Squared distance from the eye, which saves a square root. The view limit below is compared
    // with this squared value.
    const float d2 = Math::Dot(d, d);
    const std::uint8_t m =
        frustum.DetailLevel(&object.bounds, (object.flagWord & vur::ziz::ObjectFlags::ExtraBounds) != 0, d2);
    std::uint8_t a = bytes.projectedSize;
    std::uint8_t culled = 1;
    const float limit = object.viewDistance;
    // Such an object stays unculled even when its detail level is 0.
    if (object.stateWord & vur::ziz::StateBits::AlwaysInView) {
        a = m;
        culled = 0;
    } else if (limit >= 1.0f && std::isfinite(limit)) {
        // A limit of 400 shows objects closer than 20 units, as 400 is compared with the squared
        // distance. A detail level of 0 culls as well.
        a = limit > d2 ? m : 0;
        culled = a == 0;
    } else if (threshold == -1 || a >= threshold) {
        a = frustum.ContainsBounds(object.bounds, transform, 0) ? m : 0;
        culled = a == 0;
    } else {
        // Stays culled for this call but records the new size. With threshold 5, old size 3 and
        // new level 9, the result is size 9 and culled; the next call sees 9 and runs the frustum
        // test.
        a = m;
    }
    return {a, culled, 0};
}

WorldTextureBinding& TextureBinding() {
    static WorldTextureBinding binding;
    return binding;
}

void BindWorldTextures() {
    vur::ziz::WorldContainer* world = Session().viewWorld;
    if (!world)
        return;
    WorldTextureBinding& binding = TextureBinding();
    // The length is bounded because the name may fill its array without a terminator.
    const std::string name(world->name, strnlen(world->name, sizeof(world->name)));
    // The name is compared along with the address, so a container reused under another name counts
    // as a new world.
    if (binding.boundWorld == world && binding.boundName == name && !binding.forceRebind)
        return;
    binding.forceRebind = false;
    binding.boundName = name;
    // The old world pointer is only tested, not dereferenced, so that world may already be gone.
    if (binding.boundWorld)
        Resource::Textures::ReleaseAll();
    // Recorded even when textures are switched off. Setting enabled later therefore resolves
    // nothing until the world or its name changes or forceRebind is set.
    binding.boundWorld = world;
    if (!binding.enabled)
        return;
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!loader)
        throw std::logic_error("World texture binding requires the resource loader");
    ResolveWorldTextures(*loader, *world);
}

} // namespace Engine::World

namespace vur::ziz {

// Copies the camera's placement as it is, without inverting it: three rotation rows, then the
// translation in row 3. The last column is written as 0, 0, 0, 1 rather than copied. Without a
// camera the old matrix stays.
void WorldContainer::CaptureCameraTransform() {
    if (!view.cameraObject)
        return;
    const Engine::Math::Transform::Value& m = view.cameraObject->worldTransform.matrix;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            view.viewMatrix.m[r][c] = m.m[r][c];
        view.viewMatrix.m[r][3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        view.viewMatrix.m[3][c] = m.m[3][c];
    view.viewMatrix.m[3][3] = 1.0f;
}

bool WorldContainer::SetFov(float fov) {
    // A repeated angle ends here, so calling again with the same value does not pick up a changed
    // override or player setting.
    if (fov == view.fov)
        return false;
    // Must come before EffectiveFov, which reads this field.
    view.fov = fov;
    CaptureCameraTransform();
    if (Engine::World::ViewProjection* projection = view.projection) {
        projection->fov = EffectiveFov();
        projection->Refresh();
        if (projection->windowScaleX == 0.0f) {
            projection->windowScaleY = 1.0f;
            projection->windowOffsets[0] = projection->windowOffsets[1] = 0.0f;
            projection->windowScaleX = 1.0f;
        }
    }
    return true;
}

// The override wins and is returned unscaled. Otherwise the stored angle, in radians, is scaled
// only if the setting differs from the default and either the settings allow it everywhere or the
// camera's script asks for it.
float WorldContainer::EffectiveFov() const {
    if (view.fovOverrideOn)
        return view.fovOverride;
    const Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    const float setting = video.fov;
    const float f = view.fov;
    // The negated range test also catches NaN. Angles outside 0 to pi are returned as they are,
    // because the tangent of their half would not give a usable scale.
    if (setting == Engine::World::DefaultFovSetting || !(f > 0.0f && f < std::numbers::pi_v<float>))
        return f;
    if (!video.applyFovToCutscenes && !Engine::World::CameraTakesFovSetting(view.cameraObject))
        return f;
    // Scales the tangent of the half angle, not the angle; dividing by 360 turns the setting in
    // degrees into half of it in radians. With a setting of 100, an angle of 1.4 becomes 1.745
    // (100 degrees) and an angle of 1.0 becomes about 1.316.
    const double scaled =
        2.0 * std::atan(std::tan(setting * std::numbers::pi / 360.0) / std::tan(0.7) * std::tan(f / 2.0));
    return static_cast<float>(scaled);
}

void WorldContainer::UpdateObjectViewState(const Engine::World::ViewFrustum& frustum) {
    for (const ObjectEntry& entry : drawList) {
        if (!entry.IsValid())
            continue;
        GameObject& object = *entry.object;
        // The previous bytes go in because the size threshold is tested against the last size, not
        // the new one.
        const Engine::World::ObjectViewBytes old{object.bytes.projectedSize, object.bytes.culled,
                                                 object.bytes.forcedHidden};
        const Engine::World::ObjectViewBytes next = Engine::World::UpdateObjectViewState(
            object, Engine::World::ViewTransformMode::Interpolated, sizeThreshold, frustum, old);
        object.bytes.projectedSize = next.projectedSize;
        object.bytes.culled = next.culled;
        object.bytes.forcedHidden = next.forcedHidden;
    }
}

} // namespace vur::ziz
