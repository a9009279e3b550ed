// The first game's picture of a saved game's savepoint: the savepoint image inside a panel frame, scaled
// to fit its rectangle.
#pragma once

#include "ui/widgets/Drawable.h"

namespace Engine::UI {

class HollowmereSavepointPreview : public Drawable {
public:
    // Number 0..41; any other number shows picture 99.
    explicit HollowmereSavepointPreview(int savepointNumber);

    int Number() const { return number_; }
    Size PreferredSize() const { return {0.225f, 0.3f}; }
    void SetRect(const Rect& rect) { rect_ = rect; }
    const Rect& Area() const { return rect_; }

    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    void Draw(const DrawContext& context) override;

private:
    int number_;
    Rect rect_;
};

} // namespace Engine::UI
