// Material edits by script: a material's colour, a layer's five-bit field, byte and enable bit, a private
// copy of a visual's material tree, and sharing another object's tree. References and layers that do not
// resolve change nothing and read 0.
#include "ai/natives/animation/AnimationNativeRows.h"
#include "ai/natives/animation/MaterialRefs.h"
#include "ai/natives/objects/ObjectTarget.h"
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "world/objects/GraphicTrees.h"

#include <algorithm>
#include <array>

namespace Engine::AI::Natives {
namespace {

using Objects::Live;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

constexpr std::uint32_t LayerDisabled = 0x800;
constexpr std::uint32_t FieldMask = 0xF800; // bits 11-15 of a layer's second word
constexpr int FieldShift = 11;
// Parent chains are followed at most this far.
constexpr std::size_t MaxBearerClimb = 64;

std::uint32_t Bits(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

void SetMaterialColour(std::int32_t colour, std::int32_t reference, Selected selected) {
    Resource::GraphicObject* node = ResolveMaterialRef(Live(selected), Bits(reference));
    if (node && node->type == Resource::GraphicMaterial)
        static_cast<Render::Material*>(node)->colour = Bits(colour);
}

// The field as scripts read it: times 8.
std::int32_t GetLayerFiveBitField(std::int32_t reference, std::int32_t layer, Selected selected) {
    const Render::MaterialLayer* l = MaterialRefLayer(Live(selected), Bits(reference), 0, layer);
    return l ? static_cast<std::int32_t>((l->extraFlags >> 8) & 0xF8u) : 0;
}

// The first two games take the value times 8, the third the field itself.
void SetLayerFiveBitField(std::int32_t reference, std::int32_t layer, std::int32_t value, Selected selected) {
    Render::MaterialLayer* l = MaterialRefLayer(Live(selected), Bits(reference), 0, layer);
    if (!l)
        return;
    const std::uint32_t field = (Core::CurrentGame() == 2 ? Bits(value) : Bits(value) >> 3) & 31u;
    l->extraFlags = (l->extraFlags & ~FieldMask) | (field << FieldShift);
}

void SetLayerByte(std::int32_t reference, std::int32_t layer, std::int32_t value, Selected selected) {
    if (Render::MaterialLayer* l = MaterialRefLayer(Live(selected), Bits(reference), reference, layer))
        l->alpha = static_cast<std::uint8_t>(value);
}

// The object whose visual a material edit reaches. In the first game the selected object itself; in the
// later ones a proxy (flag 0x2) shows its visual in a part: the holder is the first shown part with a
// visual of the proxy, or, for a part object (flag 0x1), of its first ancestor that is no part object.
// A chain that meets an object twice reaches nothing; with needsRelative every object climbed from must
// be parent-relative, else the climb starts at the selected object.
GameObject* VisualBearer(GameObject* p, bool needsRelative) {
    if (!p || Core::CurrentGame() == 0 || !(p->flagWord & Flags::Animated))
        return p;
    GameObject* start = p;
    if (p->flagWord & Flags::PartObject) {
        std::array<const GameObject*, MaxBearerClimb> visited{};
        std::size_t count = 0;
        for (GameObject* at = p;;) {
            GameObject* next = World::Objects::LivePointer(at->attachParent);
            if (!next || (needsRelative && !at->hierarchyFlag))
                break;
            if (count == visited.size() ||
                std::find(visited.begin(), visited.begin() + count, next) != visited.begin() + count)
                return nullptr;
            visited[count++] = next;
            if (!(next->flagWord & Flags::PartObject)) {
                start = next;
                break;
            }
            at = next;
        }
    }
    if (!(start->flagWord & Flags::Animated))
        return nullptr;
    return start->FindChildBySlot(0xFF);
}

// In the first game a resource key reaches its material even without a selected object.
void SetLayerEnabled(std::int32_t reference, std::int32_t layer, bool enabled, Selected selected) {
    GameObject* bearer = VisualBearer(Live(selected), true);
    if (!bearer && Core::CurrentGame() != 0)
        return;
    Render::MaterialLayer* l = MaterialRefLayer(bearer, Bits(reference), 0, layer);
    if (!l)
        return;
    if (enabled)
        l->layerFlags &= ~LayerDisabled;
    else
        l->layerFlags |= LayerDisabled;
}

// The visual takes its own use of its base tree when it did not hold its trees yet.
void TakeOwnUses(Render::ObjectVisual& v) {
    if (!v.treesOwned) {
        World::AddRefGraphicTree(v.graphicTree);
        v.treesOwned = 1;
    }
}

// A private copy of the current material tree: later edits reach this object only. A visual that did not
// hold its trees gives back no use of the tree it did not hold.
void MakeMaterialPrivate(Selected selected) {
    GameObject* bearer = VisualBearer(Live(selected), false);
    Render::ObjectVisual* v = bearer ? bearer->visual : nullptr;
    if (!v || !v->materialTree)
        return;
    Resource::GraphicObject* copy = World::CopyMaterialTree(v->materialTree);
    if (!copy)
        return;
    World::AddRefGraphicTree(copy);
    if (v->treesOwned)
        World::ReleaseGraphicTree(v->materialTree);
    TakeOwnUses(*v);
    v->materialTree = copy;
}

void ShareMaterialOf(ObjectArg other, Selected selected) {
    GameObject* s = Live(selected);
    GameObject* o = Live(other);
    if (!s || !o || s == o || !s->visual || !o->visual || !s->visual->materialTree)
        return;
    Render::ObjectVisual& mine = *s->visual;
    Render::ObjectVisual& theirs = *o->visual;
    if (!theirs.treesOwned) {
        World::AddRefGraphicTree(theirs.graphicTree);
        World::AddRefGraphicTree(theirs.materialTree);
        theirs.treesOwned = 1;
    }
    World::AddRefGraphicTree(theirs.materialTree);
    Resource::GraphicObject* old = mine.materialTree;
    mine.materialTree = theirs.materialTree;
    if (mine.treesOwned)
        World::ReleaseGraphicTree(old);
    else
        TakeOwnUses(mine);
}

constexpr NativeRow MaterialTable[] = {
    Row<SetMaterialColour, Selection::Reset>(15000, Game2),
    Row<GetLayerFiveBitField, Selection::Reset>(15007, Game2),
    Row<SetLayerFiveBitField, Selection::Reset>(15008),
    Row<SetLayerByte, Selection::Reset>(15010),
    Row<SetLayerEnabled, Selection::Reset>(15006),
    Row<MakeMaterialPrivate, Selection::Reset>(8189),
    Row<ShareMaterialOf, Selection::Reset>(15056),
};

} // namespace

NativeRows MaterialRows() {
    return MaterialTable;
}

} // namespace Engine::AI::Natives
