// Per-object visual data and settings that scripts set: the visual's flag word, its two reference objects
// and their state block (on the visual, or on an object with children that has none), graphics shared from
// another object, the query flags the collision and navigation filters read, the texture-transform values
// of a reference's element, the contact pass's floor threshold and the two script clocks. The object rows
// put the selection back to the running pair and act on the object selected on entry when it is live;
// 11018, 11019, 7114 and 7116 leave the selection.
#include "ai/natives/Adapter.h"
#include "ai/natives/gamestate/ScriptClock.h"
#include "ai/natives/objects/ObjectTarget.h"
#include "ai/natives/visual/VisualNativeRows.h"
#include "ai/objects/ObjectLookups.h"

#include "collision/contacts/Contact.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/ReferenceLinks.h"
#include "world/objects/GraphicTrees.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Engine::AI::Natives {
namespace {

using Render::ReferenceLinks;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

constexpr std::uint32_t ReferenceResetBit = 0x40;
constexpr std::uint32_t ParentReferenceFlags = Flags::Visual | Flags::Animated;

Render::ObjectVisual* VisualOf(GameObject* o) {
    return o && (o->flagWord & Flags::Visual) ? o->visual : nullptr;
}

bool HasChildren(const GameObject* o) {
    return o && (o->flagWord & Flags::Animated) != 0;
}

// The reference record a script reads and writes: the visual's, else the object's own.
ReferenceLinks& LinksOf(GameObject& o) {
    Render::ObjectVisual* v = VisualOf(&o);
    return v ? v->links : o.animation.transition.links;
}

void SetVisualFlags(std::int32_t set, std::int32_t clear, Selected selected) {
    if (Render::ObjectVisual* v = VisualOf(Objects::Live(selected)))
        v->visualFlags =
            (v->visualFlags | static_cast<std::uint32_t>(set)) & ~static_cast<std::uint32_t>(clear);
}

// A visual's reference: replaced only when empty or script-set; the first one marks the block changed.
void SetVisualLink(ReferenceLinks& links, int which, GameObject* reference) {
    if (!links.Replaceable(which))
        return;
    links.objects[which] = reference;
    links.scriptSet[which] = 1;
    if (which == 0)
        links.state.changed = 1;
}

// Parent chains are followed this far at most (a chain that loops, from damaged data, stays finite).
constexpr int LongestParentChain = 64;

// An attached object under a parent with children of its own leaves the references to that parent.
bool UnderParentWithChildren(const GameObject& o) {
    const GameObject* p = Objects::IsAttached(o) ? o.attachParent : nullptr;
    for (int depth = 0; p && depth < LongestParentChain; ++depth) {
        if (HasChildren(p))
            return true;
        p = Objects::IsAttached(*p) ? p->attachParent : nullptr;
    }
    return false;
}

void SetReference(int which, const ObjectArg& arg, const Selected& selected) {
    GameObject* o = Objects::Live(selected);
    if (!o)
        return;
    GameObject* reference = Objects::Live(arg);
    if (Render::ObjectVisual* v = VisualOf(o)) {
        SetVisualLink(v->links, which, reference);
        return;
    }
    if (!HasChildren(o) || UnderParentWithChildren(*o))
        return;
    ReferenceLinks& own = o->animation.transition.links;
    if (which == 1 || own.Replaceable(which)) {
        own.objects[which] = reference;
        own.scriptSet[which] = 1;
        if (which == 0)
            own.state.changed = 1;
    }
    for (GameObject* child : o->animation.partList.parts)
        if (Render::ObjectVisual* cv = VisualOf(World::Objects::LivePointer(child)))
            SetVisualLink(cv->links, which, reference);
}

void SetVisualReference(ObjectArg reference, Selected selected) {
    SetReference(0, reference, selected);
}

void SetVisualSecondReference(ObjectArg reference, Selected selected) {
    SetReference(1, reference, selected);
}

ObjectRef GetVisualSecondReference(Selected selected) {
    GameObject* o = Objects::Live(selected);
    if (!o || (!VisualOf(o) && !HasChildren(o)))
        return {};
    return Objects::RefOf(LinksOf(*o).objects[1]);
}

void ResetVisualReferenceState(Selected selected) {
    GameObject* o = Objects::Live(selected);
    if (Render::ObjectVisual* v = VisualOf(o)) {
        v->links.state.changed = 1;
        v->links.state.last = 0;
    } else if (HasChildren(o)) {
        o->animation.transition.links.state.changed = 1;
        o->animation.transition.referenceFlags &= ~ReferenceResetBit;
    }
}

void CopyVisualReferenceState(ObjectArg source, Selected selected) {
    GameObject* target = Objects::Live(selected);
    GameObject* from = Objects::Live(source);
    for (int depth = 0; target && from && depth < LongestParentChain; ++depth) {
        ReferenceLinks& to = LinksOf(*target);
        if (VisualOf(target) && !to.Replaceable(0))
            return;
        to.state = LinksOf(*from).state;
        to.scriptSet[0] = 1;
        if (!Objects::IsAttached(*target) || !Objects::IsAttached(*from))
            return;
        target = target->attachParent;
        from = from->attachParent;
        if (!target || (target->flagWord & ParentReferenceFlags) != ParentReferenceFlags)
            return;
    }
}

// The source's graphic tree with a use of the visual's own; a null source (or one without a visual) takes
// both trees away. A use is given back only when the visual held one.
void ShareVisualGraphics(ObjectArg source, Selected selected) {
    Render::ObjectVisual* v = VisualOf(Objects::Live(selected));
    if (!v)
        return;
    const Render::ObjectVisual* s = VisualOf(Objects::Live(source));
    Resource::GraphicObject* oldTree = v->graphicTree;
    const bool owned = v->treesOwned != 0;
    if (!s) {
        v->graphicTree = nullptr;
        v->graphicValue = 0;
        if (owned) {
            World::ReleaseGraphicTree(oldTree);
            World::ReleaseGraphicTree(v->materialTree);
        }
        v->materialTree = nullptr;
        return;
    }
    World::AddRefGraphicTree(s->graphicTree);
    if (owned)
        World::ReleaseGraphicTree(oldTree);
    v->graphicTree = s->graphicTree;
    v->graphicValue = s->graphicValue;
    if (!v->materialTree) {
        World::AddRefGraphicTree(s->materialTree);
        v->materialTree = s->materialTree;
    } else if (!owned) {
        World::AddRefGraphicTree(v->materialTree);
    }
    v->treesOwned = 1;
}

std::int32_t SetQueryFlags(std::int32_t set, std::int32_t clear, Selected selected) {
    GameObject* o = Objects::Live(selected);
    if (!o)
        return -1;
    o->SetQueryFlags(static_cast<std::uint32_t>(set) |
                     (o->QueryFlags() & ~static_cast<std::uint32_t>(clear)));
    return static_cast<std::int32_t>(o->QueryFlags());
}

std::int32_t GetQueryFlags(Selected selected) {
    GameObject* o = Objects::Live(selected);
    return o ? static_cast<std::int32_t>(o->QueryFlags()) : 0;
}

// An element's texture-transform block is the transform the renderers read (render/Material.h).
static_assert(std::is_trivially_copyable_v<Render::UvAnimation> && sizeof(Render::UvAnimation) <= 120);

float Quantised(float value) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) & ~0x1FFFFu);
}

void SetTextureParameter(std::int32_t reference, std::int32_t element, std::int32_t parameter, float value,
                         Selected selected) {
    std::uint8_t* bytes =
        ResourceRefElement(Objects::Live(selected), static_cast<std::uint32_t>(reference), 0, element);
    if (!bytes)
        return;
    Render::UvAnimation t;
    std::memcpy(&t, bytes, sizeof t);
    t.matrixValid = 0;
    switch (parameter) {
    case 0:
        t.scaleU = Quantised(value);
        break;
    case 1:
        t.scaleV = Quantised(value);
        break;
    case 2:
    case 4:
        t.offsetU = Quantised(value);
        t.scrollU = parameter == 4 ? 1 : 0;
        break;
    case 3:
    case 5:
        t.offsetV = Quantised(value);
        t.scrollV = parameter == 5 ? 1 : 0;
        break;
    case 6:
        t.rotationStep =
            static_cast<std::uint8_t>((std::bit_cast<std::uint32_t>(value + 49152.0f) >> 4) & 0xF);
        t.rotating = 0;
        break;
    case 7:
        if (std::isfinite(value) && value > -9223372036854775808.0f && value < 9223372036854775808.0f) {
            t.rate = static_cast<std::uint16_t>(static_cast<std::int64_t>(value) & 0x7FFF);
            t.rotating = 1;
        }
        break;
    default:
        break;
    }
    std::memcpy(bytes, &t, sizeof t);
}

float GetTextureParameter(std::int32_t reference, std::int32_t element, std::int32_t parameter,
                          Selected selected) {
    const std::uint8_t* bytes =
        ResourceRefElement(Objects::Live(selected), static_cast<std::uint32_t>(reference), 0, element);
    if (!bytes)
        return 0.0f;
    Render::UvAnimation t;
    std::memcpy(&t, bytes, sizeof t);
    return Render::TextureTransform::ParameterValue(t, parameter);
}

void SetContactSetting(float value) {
    Collision::FloorThreshold = value;
}

float GetContactSetting() {
    return Collision::FloorThreshold;
}

float GetGameNow() {
    return ScriptGameSeconds();
}

float GetWorldNow() {
    return ScriptWorldSeconds();
}

constexpr NativeRow VisualLinkTable[] = {
    Row<SetVisualFlags, Selection::Reset>(8177),
    Row<SetVisualReference, Selection::Reset>(8186),
    Row<SetVisualSecondReference, Selection::Reset>(8194),
    Row<GetVisualSecondReference, Selection::Reset>(8188),
    Row<ResetVisualReferenceState, Selection::Reset>(8190),
    Row<CopyVisualReferenceState, Selection::Reset>(8191),
    Row<ShareVisualGraphics, Selection::Reset>(8193),
    Row<SetQueryFlags, Selection::Reset>(8138),
    Row<GetQueryFlags, Selection::Reset>(8139),
    Row<SetTextureParameter, Selection::Reset>(15053),
    Row<GetTextureParameter, Selection::Reset>(15054),
    Row<SetContactSetting, Selection::Untouched>(11018),
    Row<GetContactSetting, Selection::Untouched>(11019),
    Row<GetGameNow, Selection::Untouched>(7114),
    Row<GetWorldNow, Selection::Untouched>(7116),
};

} // namespace

NativeRows VisualLinkRows() {
    return VisualLinkTable;
}

} // namespace Engine::AI::Natives
