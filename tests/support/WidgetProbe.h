// A widget for tests of pages and walks: it records every slot call (in its own list and, when given, in
// a journal shared by several probes, as "<name>.<Slot>"), and its answers are fields the test sets:
// bounds, capture mode, a one-shot focus request, focusability, event results, a redirect. It is a
// Compound, so it may hold children and be hidden. Draw appends its bounds as one quad of `colour`.
//
//   ProbeJournal journal;
//   auto* button = AddProbe(page.Widgets(), "button", &journal);
//   button->bounds = Rect{0.1f, 0.1f, 0.2f, 0.1f};
//   ... EXPECT_EQ(journal.calls, (std::vector<std::string>{"button.Update"}));
#pragma once

#include "ui/widgets/Compound.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

struct ProbeJournal {
    std::vector<std::string> calls;
    // The calls of one slot, in order, as probe names.
    std::vector<std::string> Of(std::string_view slot) const;
    void Clear() { calls.clear(); }
};

class WidgetProbe : public Engine::UI::Compound {
public:
    explicit WidgetProbe(std::string name = "probe", ProbeJournal* journal = nullptr,
                         Engine::UI::ChildList children = {});
    ~WidgetProbe() override;

    // What the slots answer.
    std::optional<Engine::UI::Rect> bounds;
    int captureMode = 0;
    std::optional<Engine::UI::Point> focusRequest; // given once by PollFocusRequest, then cleared
    bool focusable = true;
    bool gamepadFocusable = true;
    Engine::UI::Size measured;
    // HandleEvent: the result of `onEvent` when set, else `consumeEvents`.
    bool consumeEvents = false;
    std::function<bool(const Engine::Platform::Event&)> onEvent;
    bool stopNotification = false;                    // OnNavigated's result
    std::optional<Engine::UI::Point> redirect;        // RedirectNavigation's result
    std::function<void()> onUpdate;                   // run inside Update (after recording it)
    std::uint32_t colour = 0xFFFFFFFFu;
    // Set to true by the destructor.
    bool* destroyed = nullptr;

    // What the slots were given.
    std::vector<std::string> calls;
    std::vector<Engine::Platform::Event> events; // HandleEvent's
    Engine::UI::Point lastPointer;
    Engine::UI::PointerState lastPointerState;
    Engine::UI::FrameState lastFrame;
    std::optional<Engine::UI::Rect> arranged;
    bool interactionCancelled = false;

    const std::string& Name() const { return name_; }
    // Calls of the slot so far.
    int Count(std::string_view slot) const;

    Engine::UI::Size Measure(float availableWidth) override;
    void Arrange(const Engine::UI::Rect& rect) override;
    void UpdateLayout() override;
    void SetPointerState(const Engine::UI::PointerState& state) override;
    void Update(const Engine::UI::FrameState& frame) override;
    bool HandleEvent(const Engine::Platform::Event& event, Engine::UI::Point pointer) override;
    bool OnNavigated(const Engine::Platform::Event& event, Engine::UI::Point pointer) override;
    std::optional<Engine::UI::Point> RedirectNavigation(Engine::UI::Point from, Engine::UI::Point to) override;
    bool IsGamepadFocusable() const override;
    bool IsFocusable() const override;
    std::optional<Engine::UI::Rect> Bounds() const override;
    std::optional<Engine::UI::Point> PollFocusRequest() override;
    int CaptureMode() const override;
    void CancelInteraction() override;
    void Draw(const Engine::UI::DrawContext& context) override;

private:
    void Record(std::string_view slot);

    std::string name_;
    ProbeJournal* journal_;
};

// Appends a probe to the list and returns it.
WidgetProbe* AddProbe(Engine::UI::ChildList& list, std::string name, ProbeJournal* journal = nullptr,
                      std::optional<Engine::UI::Rect> bounds = std::nullopt);

} // namespace Karnwick::Testing
