// A stand-in for the motion kinds' operations: each step is journaled with its kind and owner object, the
// links a payload reports are set by the test, and a hook lets a step move objects. Installed for its
// lifetime.
#pragma once

#include "support/ModifierRecords.h"
#include "world/frame/KindStepTable.h"
#include "world/objects/ObjectRegistry.h"

#include <functional>
#include <map>
#include <vector>

namespace Karnwick::Testing {

// Step parameters of an ordinary step of the given length at time 10.
inline Engine::World::StepParameters StepOf(float delta) {
    // Fields not set here keep the defaults of StepParameters. A test changes its copy afterwards,
    // for example clockSeconds for an infinite clock or rewinding for the pendulum.
    Engine::World::StepParameters step;
    step.delta = delta;
    step.signedDelta = delta;
    step.time = 10.0f;
    step.clockSeconds = 10.0f;
    return step;
}

// The table's lambdas capture nothing and reach the double through the static Current(), so one
// instance at a time may live; a second would take over the pointer and clear it when it ends.
class KindStepDouble {
public:
    // Journal codes beside the kind numbers.
    static constexpr int StoreDisplay = 1001;
    // The codes from 1001 up lie above the kind numbers journaled here, the highest of which is
    // 45, so a test can keep the kind steps alone with code < StoreDisplay.
    static constexpr int RestoreBase = 1002;
    static constexpr int AdvanceCurve = 1003;

    // The defaulted comparison covers code, object and flag, so a test can write a whole expected
    // journal as braced values. The object is null when the payload was not registered through
    // Give.
    struct Call {
        int code;
        const vur::ziz::GameObject* object;
        // Carries the stepped argument of RestoreBase; the other calls leave it false.
        bool flag = false;
        friend bool operator==(const Call&, const Call&) = default;
    };
    // A kind-22 step as the frame update called it.
    struct PendulumStep {
        float dt;
        bool rewinding;
        friend bool operator==(const PendulumStep&, const PendulumStep&) = default;
    };

    // steps_ is declared before installed_ and so is built first, as installed_ takes it. Make()
    // runs before Current() is set, which works because its lambdas look up the double when
    // called, not when stored.
    KindStepDouble() : steps_(Make()), installed_(steps_) { Current() = this; }
    // The body runs before the members are destroyed, so Current() is already null while
    // installed_ goes away; no step may be called from here on.
    ~KindStepDouble() { Current() = nullptr; }
    // Current() holds this object's address, so a copy would never be the one that the steps write
    // to.
    KindStepDouble(const KindStepDouble&) = delete;
    KindStepDouble& operator=(const KindStepDouble&) = delete;

    // A record of the kind on the object with a default-made payload, known to the double as the object's.
    template <class Payload>
    Payload& Give(vur::ziz::GameObject& object, std::uint32_t kind,
                  std::uint32_t flags = Engine::World::Components::ModifierActive) {
        // The payload's address is its identity in the maps below, so it has to stay where it is
        // while the double is in use. Tests use the returned reference as the key into links,
        // points and targets.
        Payload& payload = AttachPayload<Payload>(object, kind, flags);
        owners[&payload] = &object;
        return payload;
    }

    // The objects of the kind's steps in journal order (the calls of one code only).
    std::vector<const vur::ziz::GameObject*> Objects(int code) const {
        std::vector<const vur::ziz::GameObject*> out;
        for (const Call& call : journal)
            if (call.code == code)
                out.push_back(call.object);
        return out;
    }
    std::vector<int> Codes() const {
        std::vector<int> out;
        for (const Call& call : journal)
            out.push_back(call.code);
        return out;
    }

    std::vector<Call> journal;
    // Some steps, such as those of kinds 14 and 18, get the payload without its object; Note finds
    // the object here.
    std::map<const void*, vur::ziz::GameObject*> owners;
    // What a payload links to: group members, tether dependencies, three links, bound objects.
    std::map<const void*, std::vector<vur::ziz::GameObject*>> links;
    // A tether's point objects; a kind-13, 38/43 or 45 payload's target.
    std::map<const void*, std::vector<vur::ziz::GameObject*>> points;
    // A payload without an entry reports a null reference.
    std::map<const void*, vur::ziz::GameObject*> targets;
    std::vector<PendulumStep> pendulumSteps;
    // The result of the kind-25 step.
    bool threeLinkSolves = true;
    // The result of the kind-26 step.
    bool noiseApplies = false;
    // Called after the journal entry is made and only for a known object. It also runs for the
    // codes from 1001 up, so a hook that should act on one step must look at the code.
    std::function<void(int code, vur::ziz::GameObject&)> onStep;

private:
    // A function-local static keeps the pointer in the header without a separate definition; it is
    // returned by reference so that the constructor and destructor can assign it.
    static KindStepDouble*& Current() {
        static KindStepDouble* current = nullptr;
        return current;
    }
    // Needs a living double, since the pointer is dereferenced unchecked.
    static KindStepDouble& D() { return *Current(); }

    static void Note(int code, const void* payload, bool flag = false) {
        // The count comes first because operator[] alone would insert an empty entry for an
        // unknown payload.
        vur::ziz::GameObject* object = D().owners.count(payload) ? D().owners[payload] : nullptr;
        NoteObject(code, object, flag);
    }
    static void NoteObject(int code, vur::ziz::GameObject* object, bool flag = false) {
        D().journal.push_back({code, object, flag});
        if (D().onStep && object)
            D().onStep(code, *object);
    }
    static Engine::World::Components::ObjectRef Ref(vur::ziz::GameObject* object) {
        return Engine::World::Objects::SharedFromPointer(object);
    }
    // Adds to what the list already holds. An unknown payload adds nothing, and an object that
    // yields no reference is left out, so positions in the output need not match those in the map.
    static void Append(std::map<const void*, std::vector<vur::ziz::GameObject*>>& map, const void* payload,
                       Engine::World::Components::ObjectRefList& out) {
        const auto found = map.find(payload);
        if (found != map.end())
            for (vur::ziz::GameObject* object : found->second)
                if (auto ref = Ref(object))
                    out.push_back(std::move(ref));
    }
    static Engine::World::Components::ObjectRef Target(const void* payload) {
        const auto found = D().targets.find(payload);
        return found == D().targets.end() ? nullptr : Ref(found->second);
    }

    static Engine::World::Frame::KindStepTable Make() {
        namespace C = Engine::World::Components;
        using vur::ziz::GameObject;
        Engine::World::Frame::KindStepTable t;
        t.attachmentInfoParent = [](const C::AttachmentInfo& p) { return Target(&p); };
        t.attachmentInfoUpdate = [](C::AttachmentInfo& p, GameObject&, float) { Note(13, &p); };
        t.handleBindingTarget = [](const C::HandleBinding& p) { return Target(&p); };
        t.updateHandleBinding = [](C::HandleBinding& p, GameObject&) { Note(38, &p); };
        t.collectObjectGroupObjects = [](C::ObjectGroup& p, C::ObjectRefList& out) {
            Append(D().links, &p, out);
        };
        t.updateObjectGroup = [](C::ObjectGroup& p, float) { Note(14, &p); };
        t.collectTetherDependencies = [](C::Tether& p, C::ObjectRefList& out) { Append(D().links, &p, out); };
        // Reports the points without a journal entry, so a tether shows up once in the journal,
        // through updateTether.
        t.syncTetherPoints = [](C::Tether& p, C::ObjectRefList& out) { Append(D().points, &p, out); };
        t.updateTether = [](C::Tether& p, float, bool) { Note(18, &p); };
        t.updateKind19 = [](C::SpringOffset& p, GameObject&, float, bool) { Note(19, &p); };
        t.updateKind22 = [](C::PendulumAttachment& p, GameObject&, float dt, bool rewinding) {
            // Stored before Note, so a hook already finds this step in pendulumSteps.
            D().pendulumSteps.push_back({dt, rewinding});
            Note(22, &p);
        };
        t.threeLinkControllerStep = [](C::ThreeLinkController& p, GameObject&) {
            Note(25, &p);
            return D().threeLinkSolves;
        };
        t.threeLinkControllerResolve = [](C::ThreeLinkController& p, GameObject&) {
            C::ThreeLinks out;
            const auto& list = D().links[&p];
            // Takes the first three links and keeps their positions: with two links, out[2] stays
            // as default-made. Unlike Append, an object without a reference leaves its slot empty
            // instead of moving the later ones up.
            for (std::size_t k = 0; k < list.size() && k < 3; ++k)
                out[k] = Ref(list[k]);
            return out;
        };
        t.stepOscillation = [](C::Oscillation& p, GameObject&, const Engine::World::StepParameters&) {
            Note(42, &p);
        };
        t.keyedCurveOwnerReference = [](const C::KeyedCurve& p) { return Target(&p); };
        t.stepKeyedCurve = [](C::KeyedCurve& p, GameObject&, const Engine::World::StepParameters&) {
            Note(45, &p);
        };
        t.advanceKeyedCurveChannels = [](C::KeyedCurve& p, GameObject&,
                                         const Engine::World::StepParameters&) { Note(AdvanceCurve, &p); };
        t.stepNoiseScale = [](C::ScaleFactors& p, GameObject&, const Engine::World::StepParameters&) {
            Note(26, &p);
            return D().noiseApplies;
        };
        t.storeDisplayScale = [](GameObject& o) { NoteObject(StoreDisplay, &o); };
        t.restoreNoiseScaleBase = [](C::ScaleFactors& p, GameObject&, bool stepped) {
            Note(RestoreBase, &p, stepped);
        };
        // The payload is the vector itself, so its own address, not that of its elements, is what
        // Give registered.
        t.updateKind33 = [](std::vector<C::BonePendulum>& p, GameObject&, float, bool) { Note(33, &p); };
        t.transformElementsBoundObjects = [](C::SwingSet& p, C::ObjectRefList& out) {
            Append(D().links, &p, out);
        };
        t.stepTransformElements = [](C::SwingSet& p, GameObject&, const Engine::World::StepParameters&) {
            Note(34, &p);
        };
        return t;
    }

    Engine::World::Frame::KindStepTable steps_;
    Engine::World::Frame::ScopedKindSteps installed_;
};

} // namespace Karnwick::Testing
