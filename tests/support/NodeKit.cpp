/*
 * Builds render-manager nodes and their owner objects in a world of the kit's own, and steps them
 * list by list or through the world pass. The owners' visuals point at images, lists and texts
 * held in the kit's deques, where adding more at the end does not move earlier ones. The
 * destructor empties the node lists, then cuts those pointers, and puts the global id counters and
 * spray noise back last. Nodes can be placed by hand with ids worked out from the list's length,
 * without the global counters.
 */
#include "support/NodeKit.h"

#include "core/StepPasses.h"
#include "render/ObjectVisual.h"
#include "support/ModifierRecords.h"
#include "support/TestImage.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

namespace Karnwick::Testing {

vur::ziz::Type13Params SprayOf(int particles, float fadeIn, float fadeOut) {
    using Node = vur::ziz::RenderManagerNode;
    vur::ziz::Type13Params s;
    Node::SetSprayInt(s, 13100, particles);
    // The colours pass through the integer setter, so the casts carry their bit patterns as signed
    // values. The last one has alpha 0x80, about half opaque, where the first two are fully
    // opaque.
    Node::SetSprayInt(s, 13103, static_cast<std::int32_t>(0xFFFFFF00u));
    Node::SetSprayInt(s, 13104, static_cast<std::int32_t>(0xFFFF8000u));
    Node::SetSprayInt(s, 13105, static_cast<std::int32_t>(0x80FF0000u));
    Node::SetSprayFloat(s, 13009, 2.0f);
    Node::SetSprayFloat(s, 13010, 4.0f);
    Node::SetSprayFloat(s, 13003, fadeIn);
    Node::SetSprayFloat(s, 13004, fadeOut);
    return s;
}

NodeKit::NodeKit(int game)
    : effects_(game), world_(game), counters_(vur::ziz::NodeCounters()),
      noise_(vur::ziz::RenderManagerNode::SprayNoise()) {
    // The initializers have already copied the old counters, so they can be cleared here for the
    // kit to start from fresh ones.
    vur::ziz::NodeCounters() = {};
}

NodeKit::~NodeKit() {
    // Nodes go first, while the screen effects they may touch are still the kit's.
    for (vur::ziz::NodeList& list : world_.World().nodeLists)
        vur::ziz::RenderManagerNode::ClearList(list);
    // The part lists are emptied while the owners still exist; the world is destroyed only after
    // this body ends.
    for (vur::ziz::GameObject* owner : trailOwners_)
        owner->animation.partList.parts.clear();
    for (vur::ziz::GameObject* owner : owners_)
        if (owner->visual) {
            // These point into the kit's deques, which are declared after the world and so
            // destroyed before it. Without the reset, the visuals would hold dangling pointers
            // while the world goes.
            owner->visual->graphicTree = nullptr;
            owner->visual->materialTree = nullptr;
        }
    vur::ziz::NodeCounters() = counters_;
    vur::ziz::RenderManagerNode::SprayNoise() = noise_;
}

std::vector<int> NodeKit::Ids(int index) {
    std::vector<int> ids;
    for (const auto& node : List(index))
        ids.push_back(node ? node->id : -1);
    return ids;
}

void DrawWireframe(TestImage& image, const vur::ziz::NodeGeometry& g, Engine::Math::Vec3 across,
                   Engine::Math::Vec3 down, float scale) {
    const float cx = static_cast<float>(image.Width()) * 0.5f;
    const float cy = static_cast<float>(image.Height()) * 0.5f;
    // Projects one vertex onto the image: at 200 by 100 pixels and scale 10, the point (1, 0, 0)
    // with across = (1, 0, 0) and down = (0, 0, 1) lands at (110, 50).
    const auto at = [&](std::uint16_t i, float& x, float& y) {
        const Engine::Math::Vec3 p{g.positions[i * 3u], g.positions[i * 3u + 1], g.positions[i * 3u + 2]};
        x = cx + Engine::Math::Dot(p, across) * scale;
        y = cy + Engine::Math::Dot(p, down) * scale;
    };
    // Indices left over after the last full triangle are ignored: 7 indices draw two triangles.
    for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3) {
        for (int e = 0; e < 3; ++e) {
            const std::uint16_t a = g.indices[t + e];
            // The modulo closes the triangle, giving the edges 0-1, 1-2 and 2-0.
            const std::uint16_t b = g.indices[t + (e + 1) % 3];
            float x0, y0, x1, y1;
            at(a, x0, y0);
            at(b, x1, y1);
            // Alpha is forced to opaque so that faded vertices still show. The bounds check is
            // made for each edge, so a colour table that is too short turns only the edges beyond
            // it white.
            const std::uint32_t colour = a < g.colours.size() ? g.colours[a] | 0xFF000000u : 0xFFFFFFFFu;
            image.Line(x0, y0, x1, y1, colour);
        }
    }
}

vur::ziz::RenderManagerNode& NodeKit::Place(int list, std::uint8_t type, std::uint16_t flags, float lifetime,
                                            vur::ziz::GameObject* owner) {
    auto node = std::make_shared<vur::ziz::RenderManagerNode>();
    node->type = type;
    node->flags = flags;
    node->lifetime = lifetime;
    node->owner = owner;
    // The length before the append sets the id: explicit nodes count down (1000, 999, 998), the
    // others up from 1024 or 2048. After a removal an id can repeat: with 1000 and 999 in the
    // list, removing 1000 makes the next node 999 again.
    node->id = static_cast<std::uint16_t>(list == vur::ziz::ExplicitList ? 1000 - List(list).size()
                                          : list == vur::ziz::AutoList   ? 1024 + List(list).size()
                                                                         : 2048 + List(list).size());
    // The list shares ownership, so the returned reference holds only as long as the node stays in
    // the list or is held elsewhere.
    List(list).push_back(node);
    return *node;
}

void NodeKit::Step(float dt, bool startFlag, const Engine::Math::Transform::Value& camera) {
    // One set of marks serves all three lists of a step, which run in the order automatic,
    // automatic high, explicit.
    vur::ziz::RenderManagerNode::StepMarks marks;
    const float rect[4] = {0.0f, 0.0f, 1280.0f, 720.0f};
    for (const int list : {vur::ziz::AutoList, vur::ziz::AutoHighList, vur::ziz::ExplicitList})
        vur::ziz::RenderManagerNode::UpdateAll(List(list), dt, rect, camera, 1.2f, startFlag, marks);
}

void NodeKit::StepWorld(float dt, bool startFlag) {
    Engine::Core::RenderManagerPass pass;
    pass.frameDelta = dt;
    pass.viewRect[2] = 1280.0f;
    pass.viewRect[3] = 720.0f;
    // The kit owns its world: the pass holds it without owning it.
    pass.worlds.worlds.emplace_back(std::shared_ptr<void>(), &World());
    // The pointer in the pass has no control block, so the pass deletes nothing when it goes out
    // of scope after this call.
    vur::ziz::RenderManagerNode::UpdateWorlds(pass, startFlag);
}

vur::ziz::GameObject& NodeKit::TrailOwner(std::uint32_t capacity, Engine::World::Components::Modifier** trail) {
    vur::ziz::GameObject& owner = world_.Object(0x2000).Get();
    owner.partTrails = 1;
    auto& payload = AttachPayload<Engine::World::Components::TrailRenderFx>(owner, 46, 0);
    // A reference into the attached payload, so the settings below change the trail the owner
    // already carries.
    vur::ziz::PartTrail& t = payload.trail;
    t.capacity = capacity;
    t.headLength = 0.3f;
    t.startHalfWidth = 0.2f;
    t.startColour = 0xFFFFFFFFu;
    // Integer division: capacity 9 puts the middle at index 4, and capacity 1 at index 0.
    t.middleIndex = capacity / 2;
    t.middleHalfWidth = 0.1f;
    t.middleColour = 0xFFFF0000u;
    t.tailLength = 0.3f;
    t.endHalfWidth = 0.0f;
    t.endColour = 0x00FF0000u;
    // Remembered so that the destructor can empty this owner's part list.
    trailOwners_.push_back(&owner);
    if (trail)
        *trail = owner.modifiers.back();
    return owner;
}

vur::ziz::GameObject& NodeKit::Owner(Visual visual, std::size_t items) {
    const bool hasRecord = visual != Visual::None;
    vur::ziz::GameObject& owner = world_.Object(hasRecord ? vur::ziz::ObjectFlags::Visual : 0).Get();
    owners_.push_back(&owner);
    if (!hasRecord)
        return owner;
    // A record the object already has is kept and filled in; one is made here only when there is
    // none.
    if (!owner.visual)
        owner.visual = new Engine::Render::ObjectVisual();
    Engine::Render::ObjectVisual& record = *owner.visual;
    switch (visual) {
    case Visual::Image:
        record.materialTree = &images_.emplace_back(Engine::Resource::GraphicMaterial);
        record.graphicTree = record.materialTree;
        break;
    case Visual::ImageList: {
        Engine::Resource::ListNode& list = lists_.emplace_back();
        // Item() covers the latest list only, so its pointers start over; the images of earlier
        // lists stay alive in the deque for their owners.
        items_.clear();
        for (std::size_t i = 0; i < items; ++i) {
            items_.push_back(&images_.emplace_back(Engine::Resource::GraphicMaterial));
            list.children.push_back(items_.back());
        }
        record.materialTree = &list;
        record.graphicTree = &list;
        break;
    }
    case Visual::Text:
        // Only the graphic tree is set for a text; the material tree keeps what the record held.
        record.graphicTree = &texts_.emplace_back();
        break;
    default:
        break;
    }
    return owner;
}

} // namespace Karnwick::Testing
