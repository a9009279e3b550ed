/*
 * Builds one row per entry, a label with one or two keys, and lets the keyboard or gamepad step
 * between rows. The children own the widgets, while rows_ keeps plain pointers to them for Arrange
 * and HandleEvent, so both must be replaced together, as Rebuild does. A key's capture or clear is
 * passed on to the list's own callbacks with the action and slot. Changes flagged by dirty take
 * effect at the next SetPointerState, and navigation leaves a point for PollFocusRequest to hand
 * out.
 */
#include "ui/widgets/BindingList.h"

#include "core/AppState.h"
#include "ui/input/NavigationDirection.h"
#include "ui/widgets/BindingKey.h"
#include "ui/widgets/ChangeSound.h"
#include "ui/widgets/Text.h"

#include <algorithm>

namespace Engine::UI {
namespace {

constexpr float BindingRowHeight = 13.0f / 480.0f;
constexpr float KeyHeightLimit = 19.0f / 480.0f;
constexpr float LabelSizeLimit = 10.0f / 480.0f;

} // namespace

BindingList::BindingList(std::vector<BindingListEntry> entries) : entries_(std::move(entries)) {
    Rebuild();
}

void BindingList::Rebuild() {
    rows_.clear();
    ChildList children;
    // The gamepad class has a single slot. keys[1] then has to be null, which is how Arrange and
    // HandleEvent recognise the missing column.
    const std::size_t keys = deviceClass == 1 ? 1 : 2;
    const std::uint32_t labelColour = Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
    for (const BindingListEntry& entry : entries_) {
        Row row;
        row.label = AddText(children, entry.label);
        TextStyle style = row.label->Style();
        style.colour = labelColour;
        style.alignment = 0;
        row.label->SetStyle(style);
        const Input::BindingList& bindings = Input::BindingsForAction(entry.action);
        for (std::size_t k = 0; k < keys; ++k) {
            const std::size_t index = Input::NthBindingIndex(entry.action, static_cast<int>(deviceClass), k);
            std::optional<Input::Binding> binding;
            // An index past the end means that the slot has no binding; the key is still created,
            // empty, so that one can be captured into it.
            if (index < bindings.size())
                binding = bindings[index];
            BindingKey* key = children.Emplace<BindingKey>(deviceClass, binding);
            const std::uint8_t action = entry.action;
            // The action and slot are held by value because entry ends with the loop, but the list
            // is held by address and must outlive its keys. Calling a copy lets the handler
            // replace onRebind while it runs.
            key->onCapture = [this, action, k](const Input::Binding& captured) {
                if (onRebind) {
                    const auto call = onRebind;
                    call(action, k, captured);
                }
            };
            key->onClear = [this, action, k] {
                if (onClear) {
                    const auto call = onClear;
                    call(action, k);
                }
            };
            row.keys[k] = key;
        }
        rows_.push_back(row);
    }
    SetChildren(std::move(children));
    dirty = false;
}

Size BindingList::Measure(float availableWidth) {
    return {availableWidth, static_cast<float>(entries_.size()) * BindingRowHeight};
}

void BindingList::Arrange(const Rect& r) {
    // Without rows there is no front() to read and the row height would divide by zero; rect_ then
    // keeps its former value.
    if (rows_.empty())
        return;
    rect_ = r;
    // For a width of 0.5125 the gap is 0.0125 and the label column 0.265. Two keys are then
    // 0.11125 wide, at offsets 0.2775 and 0.40125, so the second ends exactly at the right edge; a
    // single key is 0.235 wide.
    const float gap = std::min(r.w / 6.0f, 0.0125f);
    const float c = (r.w - gap) * 0.53f;
    const int columns = rows_.front().keys[1] != nullptr ? 2 : 1;
    const float b = (r.w - c - static_cast<float>(columns) * gap) / static_cast<float>(columns);
    const float d = r.h / static_cast<float>(rows_.size());
    // At the height Measure asks for, d is 13/480, giving keys of 11.7/480 and labels of 9.36/480.
    // The limits only matter in taller rows, from about 21.1/480 for keys and 13.9/480 for labels.
    const float kh = std::min(0.9f * d, KeyHeightLimit);
    const float labelSize = std::min(0.72f * d, LabelSizeLimit);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const float y = r.y + static_cast<float>(i) * d;
        rows_[i].label->SetSize(labelSize);
        rows_[i].label->Arrange({r.x, y, c, d});
        for (int j = 0; j < 2; ++j) {
            if (rows_[i].keys[j] != nullptr)
                rows_[i].keys[j]->rect = {r.x + c + gap + (b + gap) * static_cast<float>(j), y + (d - kh) * 0.5f, b, kh};
        }
    }
}

void BindingList::SetPointerState(const PointerState&) {
    if (!dirty)
        return;
    // New keys have no place yet, so they are arranged at once in the last rectangle. Replacing
    // the keys also drops a capture in progress.
    Rebuild();
    Arrange(rect_);
}

bool BindingList::HandleEvent(const Platform::Event& event, Point pointer) {
    const bool home = event.kind == Platform::EventKind::KeyDown && event.scancode == Menu::ScancodeHome;
    const bool end = event.kind == Platform::EventKind::KeyDown && event.scancode == Menu::ScancodeEnd;
    const std::optional<int> direction = Menu::NavigationDirection(event);
    const bool up = direction == Menu::NavigateUp;
    const bool down = direction == Menu::NavigateDown;
    if (!home && !end && !up && !down)
        return false;

    std::optional<std::size_t> fromRow;
    int column = 0;
    // The starting row is the one whose key is under the pointer, as no selected row is stored.
    // The break leaves only the inner loop; the fromRow test ends the outer one.
    for (std::size_t i = 0; i < rows_.size() && !fromRow; ++i)
        for (int j = 0; j < 2; ++j) {
            const BindingKey* key = rows_[i].keys[j];
            if (key != nullptr && RectContains(key->rect, pointer)) {
                fromRow = i;
                column = j;
                break;
            }
        }
    if (!fromRow)
        return false;

    const std::size_t n = rows_.size();
    // Up and down wrap around: with three rows, down from row 2 gives 0 and up from row 0 gives 2.
    // The column is kept.
    std::size_t target = *fromRow;
    if (home)
        target = 0;
    else if (end)
        target = n - 1;
    else if (up)
        target = *fromRow == 0 ? n - 1 : *fromRow - 1;
    else
        target = *fromRow + 1 == n ? 0 : *fromRow + 1;
    const BindingKey* key = rows_[target].keys[column];
    if (key == nullptr)
        return false;
    focusRequest_ = RectCentre(key->rect);
    // With one row, or Home on the first, the target is the current row: the event counts as
    // handled and the focus is requested, but silently.
    if (target != *fromRow)
        PlaySelectionSound();
    return true;
}

std::optional<Point> BindingList::PollFocusRequest() {
    // Reading clears the request, so each one is handed out once.
    std::optional<Point> request = focusRequest_;
    focusRequest_.reset();
    return request;
}

void BindingList::CancelInteraction() {
    focusRequest_.reset();
    Compound::CancelInteraction();
}

} // namespace Engine::UI
