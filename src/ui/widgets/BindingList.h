// The controls page's list of actions: per row the action's name and its key widgets (two for the
// keyboard and mouse, one for the gamepad), each showing the action's binding of that slot. Up, down,
// Home and End over a key move the focus to the key of the same column in another row (wrapping). The
// page hears captured and cleared bindings through onRebind and onClear, changes the bindings and sets
// dirty: the rows are rebuilt at the next pointer pass.
#pragma once

#include "input/Bindings.h"
#include "ui/widgets/Compound.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Engine::UI {

class BindingKey;
class Text;

struct BindingListEntry {
    std::uint8_t action = 0;
    std::string label;
};

class BindingList : public Compound {
public:
    struct Row {
        Text* label = nullptr;
        BindingKey* keys[2] = {nullptr, nullptr};
    };

    // Builds the rows at once (device class 0).
    explicit BindingList(std::vector<BindingListEntry> entries);

    // Set by the page.
    std::function<void(std::uint8_t action, std::uint64_t slot, const Input::Binding& binding)> onRebind;
    std::function<void(std::uint8_t action, std::uint64_t slot)> onClear;
    std::uint32_t deviceClass = 0; // 0 keyboard and mouse, 1 gamepad
    bool dirty = false;            // rebuild before the next layout

    // New rows of the current bindings and device class; dirty cleared.
    void Rebuild();
    const std::vector<Row>& Rows() const { return rows_; }
    const Rect& Area() const { return rect_; }

    // (width, 13/480 per entry).
    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    // Rebuilds and lays the rows out again when dirty.
    void SetPointerState(const PointerState& state) override;
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    std::optional<Point> PollFocusRequest() override;
    void CancelInteraction() override;

private:
    Rect rect_;
    std::vector<BindingListEntry> entries_;
    std::vector<Row> rows_;
    std::optional<Point> focusRequest_;
};

} // namespace Engine::UI
