/*
 * Runs the per-frame step of the render nodes in each world. UpdateWorlds works once per context:
 * it updates the camera zones, then walks three node lists per world with UpdateAll, which ages a
 * node, decides on its removal and passes it to StepNode by type. A table of marks, keyed by node
 * address and shared by all those lists, ensures that a node found in several of them is aged and
 * stepped once and that its removal applies in the later ones too. The outcome of a step keeps,
 * suspends or removes the node.
 */
#include "core/AppState.h"
#include "render/nodes/NodeStepTypes.h"
#include "world/components/camerazones/CameraZones.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vur::ziz {
namespace {

using Engine::Math::Transform::Flags;
using Engine::Math::Transform::Value;

// What the list walk does with a node after its step.
enum class StepOutcome { Keep, Suspend, Remove };

// An envelope or sequence alone is enough to need a step, whatever the type.
bool HasStep(const RenderManagerNode& n) {
    if (n.envelope.mode != 0 || n.sequence.kind != 0)
        return true;
    switch (n.type) {
    case 2: case 4: case 5: case 6: case 8: case 9: case 10: case 12: case 13: case 18: case 19: case 20:
    case 22: case 24:
        return true;
    default:
        return false;
    }
}

StepOutcome Reported(bool result) {
    return result ? StepOutcome::Keep : StepOutcome::Suspend;
}

StepOutcome StepNode(RenderManagerNode& n, float dt, const NodeSteps::ViewInput& view, const float (&viewRect)[4],
                     bool startFlag) {
    using namespace NodeSteps;
    const bool follows = (n.flags & RenderManagerNode::FollowsOwner) != 0;
    switch (n.type) {
    case 2:
        return Reported(JaggedBeam(n.curvedBeam, dt));
    case 4:
    case 5: {
        // The shared pointer keeps the owner alive during the step. A flare without an owner is
        // removed, while the owner-bound types 13, 20 and 22 are only suspended.
        const std::shared_ptr<GameObject> owner = Engine::World::Objects::SharedFromPointer(n.owner);
        if (!owner)
            return StepOutcome::Remove;
        FlareCommon& flare = n.type == 4 ? static_cast<FlareCommon&>(n.flare) : n.layeredFlare;
        // True means finished here, the reverse of the results that go through Reported.
        return Flare(flare, *owner, follows, dt, view) ? StepOutcome::Remove : StepOutcome::Keep;
    }
    case 6:
        Sprites(n.billboards, dt);
        return StepOutcome::Keep;
    case 8:
        return Reported(Segment(n.segment, dt, view));
    case 9:
        return Reported(Streaks(n.ribbons, dt));
    case 10:
        RenderManagerNode::StepWedges(n.wedges, dt);
        return StepOutcome::Keep;
    case 12:
        Grid(n.sliceMesh, dt);
        return StepOutcome::Keep;
    case 13:
    case 20:
    case 22: {
        const std::shared_ptr<GameObject> owner = Engine::World::Objects::SharedFromPointer(n.owner);
        if (!owner)
            return StepOutcome::Suspend;
        const auto& m = owner->worldTransform.matrix.m;
        const Engine::Math::Vec3 position{m[3][0], m[3][1], m[3][2]};
        // A null point makes the spawn positions relative to the world origin instead of the
        // owner.
        if (n.type == 13)
            return Reported(RenderManagerNode::StepSpray(n.turnedBillboards, dt, follows ? &position : nullptr));
        if (n.type == 20)
            return Reported(RenderManagerNode::StepOrientedQuads(n.orientedQuads, dt, m));
        RenderManagerNode::StepMarkers(n.sizedBillboards, dt, follows ? &position : nullptr);
        return StepOutcome::Keep;
    }
    case 18:
        RayBurst(n.rayBurst, dt, view);
        return StepOutcome::Keep;
    case 19:
        return Reported(Glyphs(n.screenQuads, dt));
    case 24:
        SlotFlashes(n.slotPanel, dt, Engine::Core::CurrentGame());
        return StepOutcome::Keep;
    default:
        // Reached by types without a case above, so an envelope on, say, type 6 is not stepped
        // here. A sequence takes precedence over an envelope.
        if (n.sequence.kind != 0)
            return Reported(n.sequence.Step(dt));
        if (startFlag)
            NodeEnvelope::SkipHold(n.envelope);
        if (n.envelope.mode == 4)
            return Reported(!NodeSteps::Usable(dt) || RenderManagerNode::StepFrameEnvelope(n.envelope, dt, viewRect));
        return Reported(NodeEnvelope::Step(n.envelope, dt));
    }
}

// The stage's marks; their storage stays from step to step.
NodeStepMarks& StageMarks() {
    static NodeStepMarks marks;
    return marks;
}

} // namespace

std::size_t NodeStepMarks::Slot(const void* node) const {
    // Aligned addresses share their low bits, so the higher ones are mixed in before the mask. The
    // mask needs a table size that is a power of two and not zero; Find and Set see to that before
    // calling.
    std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node));
    h ^= h >> 29;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h) & (entries_.size() - 1);
}

const std::uint8_t* NodeStepMarks::Find(const void* node) const {
    if (entries_.empty() || !node)
        return nullptr;
    // Linear probing ends at the node or at an empty entry. An entry must therefore not be emptied
    // on its own, or nodes stored past it would no longer be found.
    for (std::size_t i = Slot(node);; i = (i + 1) & (entries_.size() - 1)) {
        const Entry& e = entries_[i];
        if (e.node == node)
            return &e.remove;
        if (!e.node)
            return nullptr;
    }
}

void NodeStepMarks::Set(const void* node, bool remove) {
    if (!node)
        return;
    // Keeps the table at most half full, so that probing always meets an empty entry: 16 entries
    // hold eight nodes and the ninth doubles the table. Growing moves the entries, which
    // invalidates pointers returned by Find.
    if ((used_ + 1) * 2 > entries_.size())
        Grow();
    for (std::size_t i = Slot(node);; i = (i + 1) & (entries_.size() - 1)) {
        Entry& e = entries_[i];
        if (e.node == node) {
            e.remove = remove ? 1 : 0;
            return;
        }
        if (!e.node) {
            e = {node, static_cast<std::uint8_t>(remove ? 1 : 0)};
            ++used_;
            return;
        }
    }
}

void NodeStepMarks::Clear() {
    if (used_ == 0)
        return;
    // The entries are blanked but the table keeps its size, so later frames need not grow it
    // again.
    std::fill(entries_.begin(), entries_.end(), Entry{});
    used_ = 0;
}

void NodeStepMarks::Grow() {
    std::vector<Entry> old = std::move(entries_);
    entries_.assign(old.empty() ? 16 : old.size() * 2, Entry{});
    // Set counts the nodes again as it places them under the new mask; the doubled table has room,
    // so it does not call Grow in turn.
    used_ = 0;
    for (const Entry& e : old)
        if (e.node)
            Set(e.node, e.remove != 0);
}

// Negates the three axes and swaps the second and third. The two changes of sign cancel out, so
// the frame keeps the handedness of the camera matrix.
Value RenderManagerNode::ViewFrame(const Value& c, Flags& flags) {
    Value v;
    for (int k = 0; k < 3; ++k) {
        v.m[0][k] = -c.m[0][k];
        v.m[1][k] = -c.m[2][k];
        v.m[2][k] = -c.m[1][k];
        v.m[3][k] = c.m[3][k];
    }
    v.m[3][3] = 1.0f;
    flags = {1, 1, 0};
    Engine::Math::Transform::Classify(flags, v);
    return v;
}

Value RenderManagerNode::CameraOf(const WorldContainer& world) {
    if (world.view.cameraObject)
        return world.view.cameraObject->worldTransform.matrix;
    Value c;
    std::copy(&world.view.viewMatrix.m[0][0], &world.view.viewMatrix.m[0][0] + 16, &c.m[0][0]);
    return c;
}

void RenderManagerNode::UpdateWorlds(StepContext& context, bool startFlag) {
    if (context.done)
        return;
    // Set before dt is checked, so a frame with an unusable dt also counts as done.
    context.done = true;
    const float dt = context.frameDelta;
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return;
    Engine::World::Components::UpdateCameraZones(context.worlds.worlds, dt);
    NodeStepMarks& marks = StageMarks();
    marks.Clear();
    for (const std::shared_ptr<WorldContainer>& world : context.worlds.worlds) {
        if (!world)
            continue;
        // Copied after the camera zones have run, so the three lists of a world share one camera
        // even if a step moves the camera object.
        const Value camera = CameraOf(*world);
        const float fov = world->EffectiveFov();
        for (const int list : {AutoList, AutoHighList, ExplicitList})
            UpdateAll(world->nodeLists[list], dt, context.viewRect, camera, fov, startFlag, marks);
    }
    // The addresses of destroyed nodes must not outlive the stage.
    marks.Clear();
}

void RenderManagerNode::UpdateAll(NodeList& list, float dt, const float (&viewRect)[4], const Value& camera, float fov,
                                  bool startFlag, StepMarks& marks) {
    NodeSteps::ViewInput view;
    view.frame = ViewFrame(camera, view.flags);
    view.fov = fov;
    std::size_t i = 0;
    while (i < list.size()) {
        // Held while it is handled: an erased node goes when this reference does.
        const std::shared_ptr<RenderManagerNode> held = list[i];
        if (!held) {
            ++i;
            continue;
        }
        RenderManagerNode& n = *held;
        if (const std::uint8_t* mark = marks.Find(&n)) {
            // Handled earlier in this stage, so only the verdict is applied. After a removal i
            // stays, and the loop looks at the same index again.
            if (*mark)
                RemoveAt(list, i);
            else
                ++i;
            continue;
        }
        // Lifetime also runs down for inactive and suspended nodes. At zero a type 4 node with
        // fadeOut is asked to fade and stays until its step reports the end; others go without a
        // last step.
        n.lifetime -= dt;
        bool remove = false;
        if (n.lifetime <= 0.0f) {
            if (n.type == 4 && n.flare.fadeOut)
                n.flare.fadeOutRequested = 1;
            else
                remove = true;
        }
        if (!remove)
            remove = (n.flags & (Suspended | RemoveWhenSuspended)) == (Suspended | RemoveWhenSuspended);
        marks.Set(&n, remove);
        if (remove) {
            RemoveAt(list, i);
            continue;
        }
        if ((n.flags & Active) && !(n.flags & Suspended) && HasStep(n)) {
            const StepOutcome outcome = StepNode(n, dt, view, viewRect, startFlag);
            if (outcome == StepOutcome::Remove) {
                marks.Set(&n, true);
                RemoveAt(list, i);
                continue;
            }
            if (outcome == StepOutcome::Suspend)
                n.flags |= Suspended;
        }
        ++i;
    }
}

} // namespace vur::ziz
