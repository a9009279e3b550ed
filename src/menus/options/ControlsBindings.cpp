// The controls page's side of the binding list: its entries, the captured and cleared slots, the
// question before an input moves from another action, and the comparison with the snapshot.
#include "menus/options/ControlsPage.h"

#include "core/AppState.h"
#include "input/BindingNames.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "menus/options/OptionsPattern.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"
#include "ui/widgets/BindingList.h"

#include <variant>

namespace Engine::UI {
namespace {

constexpr const char* ControlsReplaceSection = "BindReplaceConfirm";
constexpr std::uint8_t ControlsListOnlyAction = 8;     // a row only in the second game
constexpr std::uint8_t ControlsNoMouseAction = 45; // takes no mouse button

} // namespace

std::vector<BindingListEntry> Controls::BindingListEntries() {
    std::vector<BindingListEntry> entries;
    for (const std::uint8_t action : ListedActions) {
        // ListedActions is the same for all games, so the row is filtered out here and the others
        // keep their display order.
        if (action == ControlsListOnlyAction && Core::CurrentGame() != 1)
            continue;
        entries.push_back({action, ActionDisplayName(action)});
    }
    return entries;
}

bool Controls::BindingsChanged() const {
    return ListedBindingsDiffer(snapshot_.bindings);
}

// Ends in one of three ways: the input is refused, the player is asked because another action has
// it, or it is stored at once. An input already held by the same action passes without a question,
// and StoreBinding then moves it to the new slot.
void Controls::OnBindingCaptured(std::uint8_t action, std::uint64_t slot, const Input::Binding& binding) {
    if (action == ControlsNoMouseAction && std::holds_alternative<Input::MouseButtonBinding>(binding)) {
        // The binding map is untouched here; only the rows are rebuilt.
        bindingList_->dirty = true;
        return;
    }
    const std::optional<std::uint8_t> owner = Input::FindActionForBinding(binding);
    if (owner && *owner != action) {
        // The arguments in order: the input, the action that has it now, the action that is to get
        // it.
        const std::string arguments[3] = {Input::BindingDisplayName(binding, true), ActionDisplayName(*owner),
                                          ActionDisplayName(action)};
        std::vector<PopupChoice> choices;
        // The button is pressed after this function has returned, so the binding is captured by
        // value; the reference may no longer be valid by then.
        choices.push_back({Engine::Text::LookupMenuText(ControlsReplaceSection, "Yes"),
                           [this, action, slot, binding] { ReplaceBinding(action, slot, binding); }});
        choices.push_back({Engine::Text::LookupMenuText(ControlsReplaceSection, "No"), [] { Menu::PostClosePopup(); }});
        PostShowPopup(MakeChoicePopup(
            Engine::Text::FormatLocalized(Engine::Text::LookupMenuText(ControlsReplaceSection, "Text"), arguments),
            std::move(choices)));
        return;
    }
    StoreBinding(action, static_cast<std::size_t>(slot), binding);
    bindingList_->dirty = true;
}

void Controls::ReplaceBinding(std::uint8_t action, std::uint64_t slot, const Input::Binding& binding) {
    // StoreBinding also takes the input away from its former action, so no separate clear is
    // needed.
    StoreBinding(action, static_cast<std::size_t>(slot), binding);
    Menu::PostClosePopup();
    bindingList_->dirty = true;
}

void Controls::OnBindingCleared(std::uint8_t action, std::uint64_t slot) {
    // The tab number serves as the class flag, so the slot is counted among the bindings of the
    // shown device only.
    ClearBindingSlot(action, static_cast<int>(deviceTab_), static_cast<std::size_t>(slot));
    bindingList_->dirty = true;
}

} // namespace Engine::UI
