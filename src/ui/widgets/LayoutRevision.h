// Pages keep their layout until something that affects it changes. Every change to a widget's size,
// text, visibility, children or placement raises the layout revision (the widgets' setters do it; code
// that writes a widget's public layout fields calls InvalidateLayout itself, and every input event and
// menu command raises it). A page's layout pass still calls UpdateLayout on its top-level widgets, but
// when the revision and the font and binding generations are those of its last pass, containers and
// frames keep their arrangement: they neither measure nor arrange their subtrees again, nor pass the call
// on. Main thread only.
#pragma once

#include <cstdint>

namespace Engine::UI {

// What a layout was computed from.
struct LayoutStamp {
    std::uint64_t revision = 0;
    std::uint64_t menuFont = 0;
    std::uint64_t fontSets = 0;
    std::uint64_t bindings = 0;
    bool gamepadOpened = false; // buttons show their gamepad prompts only with a pad open
    bool operator==(const LayoutStamp&) const = default;
};

// Marks every page's layout as stale.
void InvalidateLayout();
LayoutStamp CurrentLayoutStamp();

// True inside a page's layout pass whose inputs are unchanged (UpdateLayout called from anywhere else
// always lays out).
bool KeepingLayout();

// Marks the scope as such a pass when `keep` is true; the previous state comes back at its end.
class KeptLayoutScope {
public:
    explicit KeptLayoutScope(bool keep);
    ~KeptLayoutScope();
    KeptLayoutScope(const KeptLayoutScope&) = delete;
    KeptLayoutScope& operator=(const KeptLayoutScope&) = delete;

private:
    bool previous_;
};

} // namespace Engine::UI
