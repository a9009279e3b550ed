/*
 * Finds the ambient colour and the lights that a drawn object is lit with. ObjectAmbientColor
 * searches for the ambient light through the object's support and attachments and blends between
 * colours by the distance moved, with its memory in an AmbientTransition kept per visual or
 * object. Its TransitionReport then steers FilterLightList, which drops or fades lights while the
 * object passes between zones. BuildObjectLightSet joins both into the sets for drawing, either
 * afresh or from what PrepareKeptLighting stored earlier. ObjectLightColour and
 * ApplyObjectLightColour reduce the lighting to one packed colour instead.
 */
#include "render/scene/AmbientLight.h"

#include "collision/contacts/Contact.h"
#include "core/AppState.h"
#include "core/math/FastTrig.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/scene/PackedColor.h"
#include "render/scene/VisualIterator.h"
#include "resources/GraphicObjects.h"
#include "world/containers/FocusObjects.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace Engine::Render {
namespace {

constexpr float TransitionDistance = 2.0f;
constexpr std::uint32_t ObjectAttached = 0x400000;
constexpr std::uint32_t ObjectHasVisual = 0x4000;
constexpr std::uint32_t ObjectAnimated = 0x2;

// Keyed by the address of a visual or of an object. An entry stays until ReleaseAmbientState
// erases it, so an address used again before that would take over the old transition.
std::unordered_map<const void*, std::unique_ptr<AmbientTransition>> ambientStates;

bool Attached(const vur::ziz::GameObject& object) {
    return (object.flagWord & ObjectAttached) && object.parent;
}

bool Marked(const vur::ziz::GameObject& object) {
    return World::IsFocusObject(&object) || (object.PackedStateFlags() & 0x3);
}

vur::ziz::GameObject* Support(const vur::ziz::WorldContainer* world, const vur::ziz::GameObject& object) {
    return Collision::FindSupportingObject(world, &object);
}

// The transition state and ambient light of an object reached by the support search: its visual's, or
// its own when it is animated without one.
AmbientTransition* StateOfObject(const vur::ziz::GameObject& object, const vur::ziz::GameObject** light) {
    // The visual comes first, even for an animated object. When the result is null, the caller's
    // light pointer is left untouched.
    if ((object.flagWord & ObjectHasVisual) && object.visual) {
        *light = AmbientLightOf(object.visual);
        return &AmbientStateOf(object.visual);
    }
    if (object.flagWord & ObjectAnimated) {
        *light = nullptr;
        return &AmbientStateOf(&object);
    }
    return nullptr;
}

const Material* MaterialAt(const Resource::GraphicObject* tree, std::uint32_t index) {
    // A list is searched one level deep, and an index past its end gives null. A tree that is
    // itself a material is returned whatever the index.
    if (tree && tree->type == Resource::GraphicList) {
        const auto& children = static_cast<const Resource::ListNode*>(tree)->children;
        tree = index < children.size() ? children[index] : nullptr;
    }
    return tree && tree->type == Resource::GraphicMaterial ? static_cast<const Material*>(tree) : nullptr;
}

} // namespace

// Creates the state on the first request, so asking for it is never a pure lookup.
AmbientTransition& AmbientStateOf(const void* owner) {
    std::unique_ptr<AmbientTransition>& slot = ambientStates[owner];
    if (!slot)
        slot = std::make_unique<AmbientTransition>();
    return *slot;
}

void ReleaseAmbientState(const void* owner) {
    if (!ambientStates.empty())
        ambientStates.erase(owner);
}

const vur::ziz::GameObject* AmbientLightOf(const ObjectVisual* visual) {
    return visual ? visual->links.objects[0] : nullptr;
}

// Works in two steps: without a given light it looks for one through the supporting object, then
// it moves the transition state towards that light's colour and returns the colour reached. The
// call changes the state, and it may clear the takeAtOnce request of an object passed as const. A
// given light skips the search, which leaves source empty.
std::uint32_t ObjectAmbientColor(const vur::ziz::GameObject& drawn, const Math::Vec3& defaultPosition,
                                 AmbientTransition* state, const vur::ziz::GameObject* ambientLight,
                                 std::uint32_t visualFlags, const vur::ziz::WorldContainer* world,
                                 const vur::ziz::GameObject* explicitObject, AmbientSource& source,
                                 TransitionReport& report) {
    report = TransitionReport{};
    source = AmbientSource{};
    if (!ambientLight) {
        // Without a light and a world there is nothing to search; the result is 0 and the state is
        // untouched.
        if (!world)
            return 0;
        const vur::ziz::GameObject* r = explicitObject ? explicitObject : &drawn;
        const vur::ziz::GameObject* q = Support(world, *r);
        source.located = r;
        if (!q) {
            const vur::ziz::GameObject* c = r;
            if (Marked(*c)) {
                // A marked object that is attached takes its parent as the support without a
                // search.
                q = Attached(*c) ? c->parent : Support(world, *c);
            } else {
                // Up the attachment chain to the first marked parent or the first unattached object.
                for (int guard = 0; guard < 1024; ++guard) {
                    // The guard ends the climb after 1024 steps should the parents form a loop; q
                    // is then still null.
                    if (!Attached(*c)) {
                        q = Support(world, *c);
                        break;
                    }
                    c = c->parent;
                    if (Marked(*c)) {
                        q = Attached(*c) ? c->parent : Support(world, *c);
                        break;
                    }
                }
            }
            source.located = c;
            const vur::ziz::GameObject* ownLight = nullptr;
            // The object where the climb ended brings its own transition, so the blend follows the
            // carrier and not the carried object. When it has none, the caller's state stays in
            // use.
            if (AmbientTransition* own = StateOfObject(*c, &ownLight)) {
                state = own;
                ambientLight = ownLight;
            }
        }
        // The support's light replaces one found on the way, even when it is null; the fallback
        // below then applies.
        if (q && q->visual) {
            source.zoneOwner = q;
            ambientLight = AmbientLightOf(q->visual);
        }
        if (!ambientLight) {
            // With no light found, the colour last reached by the first focus object's visual is
            // used, or else that of the state at hand. Neither transition advances.
            const vur::ziz::GameObject* focus = World::FocusObject(0);
            const AmbientTransition* kept = focus && focus->visual ? &AmbientStateOf(focus->visual) : state;
            report.flag = kept ? kept->currentFlag : 0;
            return kept ? kept->current : 0;
        }
    }
    // A caller without a state gets a temporary one, so nothing is remembered for its next call.
    AmbientTransition local;
    AmbientTransition& s = state ? *state : local;

    // A light object without light data keeps the present colour and flag as the target.
    std::uint32_t targetColour = s.current;
    std::int32_t targetFlag = s.currentFlag;
    if (const Resource::LightNode* light = LightDataOf(*ambientLight)) {
        targetColour = light->colour;
        targetFlag = static_cast<std::int32_t>((visualFlags >> 22) & 1);
    }
    const Math::Vec3 position = source.located && source.located != &drawn
                                    ? source.located->worldTransform.matrix.Translation()
                                    : defaultPosition;
    // An object's transition record asks with its first byte for the next colour at once.
    auto* owner = const_cast<vur::ziz::GameObject*>(source.located ? source.located : &drawn);
    const bool atOnce = owner->animation.transition.takeAtOnce != 0;
    if (source.zoneOwner) {
        // A first use or a request for the next colour sets every colour and flag alike, so no
        // blend from an unrelated colour is seen.
        if (s.firstUse || atOnce) {
            owner->animation.transition.takeAtOnce = 0;
            s.firstUse = 0;
            s.current = s.target = s.startColour = targetColour;
            s.currentFlag = s.targetFlag = s.startFlag = targetFlag;
            s.start = position;
            s.transitioning = 0;
        } else if (targetColour != s.target || targetFlag != s.targetFlag) {
            // A new target starts from the colour reached so far, which avoids a jump when it
            // arrives in the middle of a blend.
            s.startColour = s.current;
            s.startFlag = s.targetFlag;
            s.target = targetColour;
            s.targetFlag = targetFlag;
            // A running blend begins its distance anew from here. Otherwise start already holds
            // the position of the last call, so the step that crossed into the new zone counts
            // towards the blend.
            if (s.transitioning)
                s.start = position;
            s.transitioning = 1;
        }
    } else if (!s.transitioning) {
        // Outside a zone, with no blend running, the new colour is taken at once.
        s.target = s.startColour = targetColour;
        s.targetFlag = s.startFlag = targetFlag;
    } else {
        s.target = targetColour; // an ongoing transition continues towards the new colour
        s.targetFlag = targetFlag;
    }

    std::uint32_t colour = s.target;
    if (s.transitioning) {
        // Progress depends on the distance from start, not on time: 0.5 units away gives 0.25, and
        // 2 or more gives 1. An object that stands still stays partly blended, and one that turns
        // back towards start loses progress.
        const float progress = std::min(Math::Length3(position - s.start), TransitionDistance) * 0.5f;
        report.progress = progress;
        report.transitioning = 1;
        report.startFlag = s.startFlag;
        colour = BlendPackedColor(s.startColour, s.target, progress);
        if (progress >= 1.0f) {
            s.transitioning = 0;
            s.startColour = s.target;
            s.start = position;
            report.transitioning = 0;
            colour = s.target;
        }
    } else {
        // Keeping start up to date while idle makes the next blend measure from the last position
        // before the change.
        s.start = position;
    }
    s.current = colour;
    // The flag switches to its target at once while the colour still blends; the report carries
    // startFlag for those who need the old one.
    s.currentFlag = s.targetFlag;
    report.flag = s.targetFlag;
    return colour;
}

// With a focus object, both the flags and the position come from it, and its kept light selection
// is summed. Without one, the object's own ambient light gives the flags, and the strongest lights
// are picked anew for the given position. The kept selection is refreshed in place, so this is not
// a pure query.
std::pair<std::uint32_t, std::uint32_t> ObjectLightColour(std::span<const WorldLight> lights,
                                                          const vur::ziz::GameObject& object,
                                                          const Math::Vec3& position, bool wantFlags,
                                                          bool wantColour, bool useFocus,
                                                          std::uint32_t selector) {
    if (!wantFlags && !wantColour)
        return {0, 0};
    // Either request gives both: the flags and the colour of the lights at the position.
    const vur::ziz::GameObject* focus = useFocus ? World::FocusObject(0) : nullptr;
    const vur::ziz::GameObject* flagSource = focus ? focus : AmbientLightOf(object.visual);
    const Resource::LightNode* flagLight = flagSource ? LightDataOf(*flagSource) : nullptr;
    const std::uint32_t flags = flagLight ? flagLight->lightFlags : 0;
    if (focus) {
        ObjectLighting* lighting = FindObjectLighting(focus);
        if (!lighting)
            return {flags, SumLightColours(focus->worldTransform.matrix.Translation(), nullptr, 0)};
        LightSelection& kept = lighting->selection;
        // The pointers are read again from their handles before use, and an empty handle gives
        // null. The count is capped at 4, the size of the held array.
        for (std::uint32_t i = 0; i < kept.count && i < 4; ++i)
            kept.lights[i] =
                kept.handles[i] ? static_cast<vur::ziz::GameObject*>(kept.handles[i]->object) : nullptr;
        const vur::ziz::GameObject* held[4] = {kept.lights[0], kept.lights[1], kept.lights[2],
                                               kept.lights[3]};
        return {flags, SumLightColours(focus->worldTransform.matrix.Translation(), held,
                                       static_cast<std::size_t>(std::min<std::uint64_t>(kept.count, 4)))};
    }
    const int game = Core::CurrentGame();
    const LinkedLights linked = MaterialLinkedLights(object, game);
    LightQuery query;
    query.volume = &object.bounds;
    query.transform = &object.worldTransform.matrix;
    query.game = game;
    query.mode = 1;
    query.selector = selector;
    // Lights linked to the object's material replace the given list, and acceptAll is set along
    // with them.
    query.acceptAll = linked.valid ? 1 : 0;
    const LightPicks picks =
        PickStrongestLights(query.CollectCandidates(linked.valid ? linked.List() : lights), game != 0, 4);
    // The size must match the limit of 4 handed to PickStrongestLights.
    const vur::ziz::GameObject* picked[4] = {};
    for (std::uint32_t i = 0; i < picks.count; ++i)
        picked[i] = picks.items[i].light->object;
    return {flags, SumLightColours(position, picked, picks.count)};
}

// Filters the block in place and keeps the order of what remains; true when a light is left. The
// write index never passes the read index, so no entry is overwritten before it is read.
bool FilterLightList(bool firstGame, bool positionsComplete, const TransitionReport& report,
                     LightBlock& lights) {
    // Clears the fallback as well, or BuildObjectLightSet would still add it to the empty list.
    if (firstGame && !positionsComplete) {
        lights.count = 0;
        lights.fallback = 0;
        return false;
    }
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < lights.count && i < MaxLightPicks; ++i) {
        LightEntry entry = lights.lights[i];
        const std::uint32_t type = entry.flags & 0xF;
        if (type > 2)
            continue;
        if (type == 0 && (entry.flags & LightPointAsDirectional) && !(entry.flags & LightRestricted) &&
            report.flag == 1)
            continue;
        if (type == 1) {
            if (report.transitioning) {
                // Starting from flag 1 the light fades in from 0 to its colour; from another flag
                // it fades out to 0. At progress 1 the transition has ended, and the plain flag
                // test below decides again.
                entry.colour = report.startFlag == 1 ? BlendPackedColor(0, entry.colour, report.progress)
                                                     : BlendPackedColor(entry.colour, 0, report.progress);
                // SceneLightOf reads the float colour, so it must be derived again after the
                // packed one changes.
                ColourFloats(entry.colour, entry.colourA);
            } else if (report.flag == 1 && !(entry.flags & LightRestricted)) {
                continue;
            }
        }
        lights.lights[kept++] = entry;
    }
    lights.count = kept;
    return kept > 0;
}

SceneLight SceneLightOf(const LightEntry& entry) {
    SceneLight light;
    light.position[0] = entry.position.x;
    light.position[1] = entry.position.y;
    light.position[2] = entry.position.z;
    light.direction[0] = entry.direction.x;
    light.direction[1] = entry.direction.y;
    light.direction[2] = entry.direction.z;
    std::copy_n(entry.colourA, 3, light.colour);
    std::copy_n(entry.colourB, 3, light.specularColour);
    light.type = entry.kind;
    light.innerRange = entry.rangeStart;
    light.outerRange = entry.rangeEnd;
    // The inner cone arrives as an angle and is converted here; the outer one is already a cosine.
    light.innerConeCosine = Math::FastCos(entry.innerAngle);
    light.outerConeCosine = entry.outerCosine;
    return light;
}

namespace {

constexpr std::uint32_t VisualPrelit = 0x40;
constexpr std::uint32_t VisualPicksLights = 0x20;
constexpr std::uint32_t VisualAmbient = 0x100;

// The ambient colour of a lit object (when its visual asks for one or it is lit per pixel) and the world
// it is lit in: the supporting zone owner's, or the located object's own.
std::uint32_t ResolveObjectAmbient(vur::ziz::GameObject& object, const Math::Vec3& position,
                                   const vur::ziz::WorldContainer* world, bool perPixel,
                                   const vur::ziz::WorldContainer*& litWorld, TransitionReport& report) {
    // The visual is used without a null check, so callers must test it first, as both callers here
    // do. They must also preset litWorld, because it is written only when a zone owner or a
    // reference object supplies a world.
    ObjectVisual* visual = object.visual;
    const std::uint32_t visualFlags = visual->visualFlags;
    if (!(visualFlags & VisualAmbient) && !perPixel)
        return 0;
    AmbientSource found;
    const std::uint32_t colour =
        ObjectAmbientColor(object, position, &AmbientStateOf(visual), AmbientLightOf(visual), visualFlags,
                           world, nullptr, found, report);
    if (found.zoneOwner && found.zoneOwner->visual) {
        litWorld = found.zoneOwner->homeWorld;
        // Binds the located visual to the zone owner's world; the reference object below can still
        // change litWorld, but not this binding.
        if (found.located && found.located->visual)
            BindWorldHandle(*found.located->visual, litWorld);
    }
    const vur::ziz::GameObject* reference = Engine::World::Objects::LivePointer(
        found.located ? found.located->animation.transition.links.objects[0] : nullptr);
    if (reference && reference->homeWorld)
        litWorld = reference->homeWorld;
    return colour;
}

} // namespace

bool PrepareKeptLighting(vur::ziz::GameObject& object, const Math::Transform::Value& transform, bool reset,
                         const Math::Vec3& eye, const vur::ziz::WorldContainer* world,
                         std::span<const WorldLight> frameLights, bool perPixel, CachedObjectLighting& out) {
    // Clearing first means that an early return leaves nothing of an older selection behind.
    out = CachedObjectLighting{};
    const ObjectVisual* visual = object.visual;
    if (!visual || !(visual->visualFlags & VisualPicksLights) ||
        ((visual->visualFlags & VisualPrelit) && !perPixel))
        return false;
    const Math::Vec3 position = transform.Translation();
    out.world = object.homeWorld;
    // Must come before PrepareObject, which takes the ambient colour as input. The report is
    // stored too, because BuildObjectLightSet needs it to filter the kept lights.
    const std::uint32_t ambient =
        ResolveObjectAmbient(object, position, world, perPixel, out.world, out.report);
    AnimatedLighting::PrepareObject(object, transform, reset, eye, ambient,
                                    static_cast<std::uint8_t>(visual->visualFlags), position, frameLights, 0,
                                    out.lights);
    std::copy_n(out.lights.ambient, 3, out.ambient);
    out.valid = true;
    return true;
}

void BuildObjectLightSet(ObjectLightSets& out, const vur::ziz::WorldContainer* world,
                         std::span<const WorldLight> candidates, vur::ziz::GameObject& object,
                         const Math::Vec3& position, bool lightsWanted, bool positionsComplete,
                         const CachedObjectLighting* cached, bool perPixel) {
    // Both sets are reset before any early return, and their unused slots hold a defined light
    // type.
    for (LightSetRecord* set : {&out.plain, &out.perPixel}) {
        *set = LightSetRecord{};
        for (SceneLight& slot : set->lights)
            slot.type = PointLight;
    }
    out.world = object.homeWorld;
    ObjectVisual* visual = object.visual;
    if (!visual)
        return;
    const std::uint32_t visualFlags = visual->visualFlags;
    // A prelit visual has its plain lighting switched off, but the work goes on when the per-pixel
    // set is wanted.
    out.plain.lightingEnabled = (visualFlags & VisualPrelit) ? 0 : 1;
    if (!out.plain.lightingEnabled && !perPixel)
        return;

    const int game = Core::CurrentGame();
    float ambient[3] = {};
    LightBlock chosen;
    TransitionReport report;
    const bool withLights = (visualFlags & VisualPicksLights) && lightsWanted;
    const LinkedLights linked = MaterialLinkedLights(object, game);
    const std::span<const WorldLight> source = linked.valid ? linked.List() : candidates;
    LightQuery query;
    query.volume = &object.bounds;
    query.transform = &object.worldTransform.matrix;
    query.game = game;
    query.mode = 1;
    query.exclude = static_cast<std::uint8_t>(visualFlags);
    query.acceptAll = linked.valid ? 1 : 0;
    // Kept lighting supplies the ambient colour, lights, world and report together. The ambient
    // search is skipped, so the object's transition does not advance again here.
    if (cached && cached->valid) {
        std::copy_n(cached->ambient, 3, ambient);
        chosen = cached->lights;
        out.world = cached->world;
        report = cached->report;
    } else if ((visualFlags & VisualAmbient) || perPixel) {
        // This also sets out.world and the report used for filtering below. A visual that neither
        // asks for ambient light nor is lit per pixel does not get here, and no lights are
        // selected for it.
        ColourFloats(ResolveObjectAmbient(object, position, world, perPixel, out.world, report), ambient);
        if (withLights)
            query.SelectLights(source, &chosen, MaxLightPicks, nullptr);
    }
    if (perPixel) {
        std::copy_n(ambient, 3, out.perPixel.ambient);
        out.perPixel.lightingEnabled = 1;
        LightBlock pixelLights;
        // Selected anew even when kept lighting exists, and not passed through FilterLightList, so
        // zone changes do not fade these lights.
        query.SelectLights(source, &pixelLights, MaxLightPicks, nullptr);
        for (std::uint32_t i = 0; i < pixelLights.count; ++i)
            out.perPixel.lights[i] = SceneLightOf(pixelLights.lights[i]);
        out.perPixel.lightCount = pixelLights.count;
    }
    std::copy_n(ambient, 3, out.plain.ambient);
    if (withLights) {
        // Filtering has to precede the conversion, since it changes the colours, the count and
        // possibly the fallback flag.
        FilterLightList(game == 0, positionsComplete, report, chosen);
        std::uint32_t used = 0;
        for (; used < chosen.count && used < MaxSetLights; ++used)
            out.plain.lights[used] = SceneLightOf(chosen.lights[used]);
        // A kept selection being refreshed lights the object with its steep fallback light as well.
        if (chosen.fallback && used < MaxSetLights)
            out.plain.lights[used++] = SceneLightOf(chosen.fallbackLight);
        out.plain.lightCount = used;
    }
}

// Multiplies the record's colour by the light on the object and writes the product into the
// visual's material, where it stays after the call. Asking for the ambient colour also advances
// the visual's transition.
void ApplyObjectLightColour(ObjectLightingRecord& record, vur::ziz::GameObject& object,
                            const vur::ziz::WorldContainer* world, std::span<const WorldLight> lights) {
    ObjectVisual* visual = object.visual;
    if (!visual)
        return;
    const Material* found = MaterialAt(visual->materialTree, record.materialIndex);
    if (!found)
        return;
    AmbientSource source;
    TransitionReport report;
    const std::uint32_t ambient =
        ObjectAmbientColor(object, object.worldTransform.matrix.Translation(), &AmbientStateOf(visual),
                           AmbientLightOf(visual), visual->visualFlags, world, nullptr, source, report);
    // The exclusion bits are the low byte of the visual's flags; without a graphic tree the record
    // keeps its earlier value.
    record.exclude = visual->graphicTree ? static_cast<std::uint8_t>(visual->visualFlags) : record.exclude;
    const std::uint32_t lit = VertexLightColour(object, lights, ambient, report.flag == 1, record.exclude);
    std::uint32_t colour = 0;
    // Each byte is multiplied on its own and divided by 256: 255 with 255 gives 254, and 128 with
    // 255 gives 127. The result fits its byte, so nothing carries into the next channel.
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t a = (lit >> (8 * i)) & 0xFF;
        const std::uint32_t b = (record.colour >> (8 * i)) & 0xFF;
        colour |= ((a * b) / 256) << (8 * i);
    }
    const_cast<Material*>(found)->colour = colour;
}

} // namespace Engine::Render
