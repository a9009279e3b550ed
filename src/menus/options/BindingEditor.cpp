/*
 * Edits the live map behind Input::CurrentBindings() in place, and can compare it with a copy
 * taken earlier or return it to that copy. An action's list holds bindings of both device classes
 * together, so slots, which count within one class, are turned into list positions by
 * Input::NthBindingIndex before a store or a clear. Edits stay in memory until
 * SaveActiveProfileBindings writes them.
 */
#include "menus/options/BindingEditor.h"

#include "input/BindingNames.h"
#include "input/BindingsFile.h"
#include "profiles/ProfileList.h"

#include <utility>

namespace Engine::UI {

std::string ActionDisplayName(std::uint8_t action) {
    return Input::ActionLabel(action);
}

std::unique_ptr<BindingList> MakeBindingList(std::vector<BindingListEntry> entries) {
    return std::make_unique<BindingList>(std::move(entries));
}

ListedBindings CaptureListedBindings() {
    ListedBindings copy;
    for (const std::uint8_t action : ListedActions)
        copy[action] = Input::BindingsForAction(action);
    return copy;
}

bool ListedBindingsDiffer(const ListedBindings& copy) {
    for (const std::uint8_t action : ListedActions) {
        const auto found = copy.find(action);
        if (found == copy.end() || found->second != Input::BindingsForAction(action))
            return true;
    }
    return false;
}

void RestoreListedBindings(const ListedBindings& copy) {
    Input::BindingMap& map = Input::CurrentBindings();
    for (const std::uint8_t action : ListedActions) {
        ++Input::BindingsGeneration;
        const auto found = copy.find(action);
        if (found == copy.end() || found->second.empty())
            map.erase(action);
        else
            map[action] = found->second;
    }
}

void ResetBindingsToDefaults() {
    ++Input::BindingsGeneration;
    Input::CurrentBindings() = Input::DefaultBindings();
}

int BindingClass(const Input::Binding& binding) {
    return Input::IsGamepadClass(binding) ? Input::GamepadClass : Input::KeyboardClass;
}

void StoreBinding(std::uint8_t action, std::size_t slot, const Input::Binding& binding) {
    std::size_t index = Input::NthBindingIndex(action, BindingClass(binding), slot);
    ++Input::BindingsGeneration;
    Input::BindingMap& map = Input::CurrentBindings();
    Input::BindingList& list = map[action];
    // A position outside the list means the slot is still free. With one key and one gamepad
    // button in the list, a key for a second keyboard slot finds no position and is appended as
    // element 2.
    if (index < list.size()) {
        list[index] = binding;
    } else {
        list.push_back(binding);
        index = list.size() - 1;
    }
    // Walking each list backwards keeps the positions still to be visited valid after an erase.
    // Storing K over X at position 1 of [K, X] gives [K, K]; position 1 is skipped, position 0 is
    // erased, and [K] remains. Only list elements are erased, not map entries, so the loop over
    // the map stays valid.
    for (auto& [other, bindings] : map) {
        for (std::size_t i = bindings.size(); i-- > 0;) {
            if (other == action && i == index)
                continue;
            if (bindings[i] == binding)
                bindings.erase(bindings.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

bool ClearBindingSlot(std::uint8_t action, int classFlag, std::size_t slot) {
    if (!Input::BindingForActionSlot(action, classFlag, slot))
        return false;
    const std::size_t index = Input::NthBindingIndex(action, classFlag, slot);
    Input::BindingMap& map = Input::CurrentBindings();
    const auto found = map.find(action);
    if (found == map.end() || index >= found->second.size())
        return false;
    // Raised only once an erase is certain, so clearing an empty slot does not cause texts to be
    // laid out again.
    ++Input::BindingsGeneration;
    found->second.erase(found->second.begin() + static_cast<std::ptrdiff_t>(index));
    if (found->second.empty())
        map.erase(found);
    return true;
}

} // namespace Engine::UI

namespace Engine::Menu {

bool SaveActiveProfileBindings() {
    if (!Profiles::IsProfileActive())
        return false;
    return Input::SaveBindings(Profiles::ActiveProfileFolder());
}

} // namespace Engine::Menu
