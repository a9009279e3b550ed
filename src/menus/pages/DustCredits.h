// The third game's dust-credit display: one right-aligned Text of the extra features' "DustCredits" text
// and the count, refreshed at every frame and layout pass so that credits gained while a page is open show
// at once (a changed count lays the page out again).
#pragma once

#include "ui/widgets/Drawable.h"

#include <memory>

namespace Engine::UI {

class Text;

class DustCredits : public Drawable {
public:
    DustCredits();
    ~DustCredits() override;

    const Text& Label() const { return *text_; }

    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    void UpdateLayout() override;
    void Update(const FrameState& frame) override;
    void Draw(const DrawContext& context) override;

private:
    std::unique_ptr<Text> text_;
};

// Appends a DustCredits widget to the list and returns it.
DustCredits* AddDustCredits(ChildList& list);

} // namespace Engine::UI
