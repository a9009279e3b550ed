/*
 * Owns the lighting state kept per object and connects light selection to the game's objects.
 * PrepareObject is the main path: it gathers the lights linked through the object's material,
 * finds or creates the state, updates the selection when that state is new or a reset is asked
 * for, and then builds the light block. SelectLights serves as the selection callback, and
 * FindWorldLight turns the held object pointers back into current light data.
 */
#include "render/scene/LightingCallbacks.h"

#include "core/AppState.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace Engine::Render {
namespace {

constexpr std::uint32_t LinkedLightsVisualFlag = 0x2000000;
constexpr std::uint32_t LinkedLightsLayerFlag = 0x10000;

// Keyed by address, so an entry has to be released before another object can take the same
// address, or that object would inherit its selection and fades.
std::unordered_map<const vur::ziz::GameObject*, std::unique_ptr<ObjectLighting>> objectLighting;

const Material* MaterialOfPart(const Resource::GraphicObject* materials, std::uint32_t index) {
    if (!materials)
        return nullptr;
    if (materials->type == Resource::GraphicList) {
        const auto& children = static_cast<const Resource::ListNode*>(materials)->children;
        if (children.empty())
            return nullptr;
        // An index past the end takes the last child: with three children, index 5 gives child 2.
        // A material that is not in a list serves every part.
        materials = children[std::min<std::size_t>(index, children.size() - 1)];
    }
    if (!materials || materials->type != Resource::GraphicMaterial)
        return nullptr;
    return static_cast<const Material*>(materials);
}

bool LinksLights(const Material* material) {
    if (!material)
        return false;
    return std::any_of(material->layers.begin(), material->layers.end(),
                       [](const MaterialLayer& layer) { return (layer.layerFlags & LinkedLightsLayerFlag) != 0; });
}

} // namespace

LinkedLights MaterialLinkedLights(const vur::ziz::GameObject& object, int game) {
    LinkedLights out;
    const ObjectVisual* visual = object.visual;
    // Linked lights need game 2, extra links and a visual whose graphic tree is a single mesh with
    // the flag set; after that, one mesh element with a linking layer is enough.
    if (game != 2 || !object.extraLinks || !visual || !visual->graphicTree || !visual->materialTree ||
        visual->graphicTree->type != Resource::GraphicMesh || !(visual->visualFlags & LinkedLightsVisualFlag))
        return out;
    const auto& mesh = static_cast<const Resource::MeshRecord&>(*visual->graphicTree);
    const bool linked = std::any_of(mesh.elements.begin(), mesh.elements.end(), [&](const Resource::MeshElement& e) {
        return LinksLights(MaterialOfPart(visual->materialTree, e.material));
    });
    if (!linked)
        return out;
    for (vur::ziz::GameObject* light : object.resourceSlots.objects) {
        const Resource::LightNode* data = light ? LightDataOf(*light) : nullptr;
        if (data)
            out.lights[out.count++] = BuildWorldLight(*light, *data);
    }
    // Valid even when no slot held a light: the selection then runs over the empty linked list and
    // not over the frame's lights.
    out.valid = true;
    return out;
}

// The linked list wins when a light is in both. The frame list is still searched, because a held
// light may come from there. The result points into one of the two lists and lasts no longer than
// it.
const WorldLight* FindWorldLight(const LinkedLights& linked, std::span<const WorldLight> frameLights,
                                 const vur::ziz::GameObject* light) {
    if (linked.valid)
        for (const WorldLight& entry : linked.List())
            if (entry.object == light)
                return &entry;
    for (const WorldLight& entry : frameLights)
        if (entry.object == light)
            return &entry;
    return nullptr;
}

namespace AnimatedLighting {

Selection SelectLights(const SelectionContext& context, SelectionMode mode,
                       vur::ziz::GameObject* const (&previous)[4]) {
    const bool full = mode == SelectionMode::Full;
    const bool useLinked = context.linked && context.linked->valid;
    LightQuery query;
    query.volume = &context.object->bounds;
    query.transform = context.transform;
    query.game = context.game;
    query.mode = full ? 1 : 2;
    query.selector = context.selector;
    // The cast keeps the low eight bits of the visual flags as the exclusion mask: 0x2000005 gives
    // 5.
    query.exclude = full ? (context.object->visual ? static_cast<std::uint8_t>(context.object->visual->visualFlags) : 0)
                         : context.exclude;
    query.acceptAll = useLinked ? 1 : 0;
    const LightCandidates candidates =
        query.CollectCandidates(useLinked ? context.linked->List() : context.frameLights);
    Selection out;
    // Weights are reported from all candidates, not just the picks, so a held light crowded out by
    // stronger ones still gets its real weight. A reported weight of zero makes StepFades drop it
    // at once.
    for (std::uint32_t i = 0; i < candidates.count; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (candidates.items[i].light->object == previous[j]) {
                out.present[j] = candidates.items[i].weight;
                break;
            }
        }
    }
    // Asking for four still yields at most three in game 0, where the picker's own cap applies.
    const LightPicks picks = PickStrongestLights(candidates, context.game != 0, full ? 4 : 3);
    for (std::uint32_t i = 0; i < picks.count; ++i) {
        out.lights[i] = picks.items[i].light->object;
        out.weights[i] = picks.items[i].weight;
    }
    out.count = picks.count;
    return out;
}

void PrepareObject(vur::ziz::GameObject& object, const Math::Transform::Value& transform, bool reset,
                   const Math::Vec3& positionB, std::uint32_t ambientColour, std::uint8_t exclude,
                   const Math::Vec3& positionA, std::span<const WorldLight> frameLights, std::uint32_t selector,
                   LightBlock& out) {
    const int game = Core::CurrentGame();
    const LinkedLights linked = MaterialLinkedLights(object, game);
    bool created = false;
    ObjectLighting& lighting = AcquireObjectLighting(&object, &created);
    const bool update = created || reset;
    // Set even when no update runs, because the block below takes its ambient colour from the
    // selection.
    lighting.selection.ambient = ambientColour | 0xFF000000u;
    if (update) {
        // The context and the callback refer to locals of this call, so Update may use the
        // callback but must not keep it.
        const SelectionContext context{&object, exclude, &transform, selector, &linked, frameLights, game};
        const SelectionCallback select = [&context](SelectionMode mode, vur::ziz::GameObject* const (&previous)[4]) {
            return SelectLights(context, mode, previous);
        };
        // A full selection is allowed only while the low two bits of lightingState are clear.
        // Update sets lightReset itself when the object has jumped.
        lighting.selection.Update(transform, (lighting.lightingState & 0x3) == 0, lighting.lightReset,
                                  ambientColour, select);
    }
    struct LookupLists {
        const LinkedLights* linked;
        std::span<const WorldLight> frame;
    } lists{&linked, frameLights};
    // One captured pointer keeps the callback inside std::function's own storage.
    const WorldLightLookup lookup = [&lists](const vur::ziz::GameObject* light) {
        return FindWorldLight(*lists.linked, lists.frame, light);
    };
    // Runs on each call, so the block follows the lights' current data even when the selection is
    // unchanged. Entries are copied, so the block outlives the local linked list.
    lighting.selection.BuildLightBlock(positionA, positionB, lookup, out);
}

} // namespace AnimatedLighting

ObjectLighting* FindObjectLighting(const vur::ziz::GameObject* object) {
    const auto found = objectLighting.find(object);
    return found == objectLighting.end() ? nullptr : found->second.get();
}

ObjectLighting& AcquireObjectLighting(const vur::ziz::GameObject* object, bool* created) {
    // The lookup inserts an empty slot for an unknown object, so created has to be read before the
    // state is allocated.
    std::unique_ptr<ObjectLighting>& slot = objectLighting[object];
    if (created)
        *created = !slot;
    if (!slot)
        slot = std::make_unique<ObjectLighting>();
    return *slot;
}

void ReleaseObjectLighting(const vur::ziz::GameObject* object) {
    if (objectLighting.empty())
        return;
    objectLighting.erase(object);
}

std::size_t ObjectLightingCount() {
    return objectLighting.size();
}

// True once per object for each new frame number. The litInFrame flag keeps a fresh state from
// passing for one already lit in frame 0. A missing state is created here, after which
// PrepareObject no longer sees the object as new.
bool FirstLitInFrame(const vur::ziz::GameObject* object, std::uint32_t frame) {
    ObjectLighting& lighting = AcquireObjectLighting(object);
    if (lighting.litInFrame && lighting.litFrame == frame)
        return false;
    lighting.litInFrame = 1;
    lighting.litFrame = frame;
    return true;
}

} // namespace Engine::Render
