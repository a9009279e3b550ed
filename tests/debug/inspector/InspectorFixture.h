// The fixture of the object inspector's tests: an InspectorWorldKit and the inspector's state reset before
// and after; the world's objects listed as the frame step lists them (steps 4 and 5) through the kit's
// view, and the entries and labels found by object.
#pragma once

#include "debug/Inspector.h"
#include "debug/inspector/FrameStep.h"
#include "debug/inspector/ScreenView.h"
#include "support/InspectorWorldKit.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace Karnwick::Testing {

class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Debug::ResetInspector(); }
    void TearDown() override { Engine::Debug::ResetInspector(); }

    static Engine::Debug::InspectorState& State() { return Engine::Debug::Inspector(); }
    // Exactly these category switches on.
    static void Switch(std::initializer_list<std::uint8_t> kinds) {
        State().categories = {};
        for (std::uint8_t kind : kinds)
            State().categories[kind] = true;
    }
    static void AllSwitches() {
        Switch({Engine::Debug::InspectGeometry, Engine::Debug::InspectTrigger, Engine::Debug::InspectLight,
                Engine::Debug::InspectFx, Engine::Debug::InspectNpc});
    }
    Engine::Debug::ScreenView View() {
        return Engine::Debug::MakeScreenView(
            kit.Camera(), InspectorFieldOfView, InspectorViewportWidth, InspectorViewportHeight,
            static_cast<float>(InspectorViewportWidth), static_cast<float>(InspectorViewportHeight));
    }
    // Steps 4 and 5 with empty lists; whether the selected object was listed.
    bool List(const vur::ziz::GameObject* selected = nullptr) {
        State().entries.clear();
        State().labels.clear();
        return Engine::Debug::ListInspectorObjects(kit.World(), View(), selected);
    }
    static const Engine::Debug::InspectorEntry* EntryOf(const vur::ziz::GameObject& object) {
        for (const Engine::Debug::InspectorEntry& entry : State().entries)
            if (entry.object == &object)
                return &entry;
        return nullptr;
    }
    static std::vector<const Engine::Debug::InspectorLabel*> LabelsOf(const vur::ziz::GameObject& object) {
        std::vector<const Engine::Debug::InspectorLabel*> found;
        for (const Engine::Debug::InspectorLabel& label : State().labels)
            if (label.object == &object)
                found.push_back(&label);
        return found;
    }
    // The entry's kind, or -1 when the object has no entry.
    static int KindOf(const vur::ziz::GameObject& object) {
        const Engine::Debug::InspectorEntry* entry = EntryOf(object);
        return entry ? entry->kind : -1;
    }

    InspectorWorldKit kit;
};

} // namespace Karnwick::Testing
