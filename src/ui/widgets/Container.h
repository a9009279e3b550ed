// The stacking container pages arrange their widgets with: a column (children centred a line pitch apart
// where room allows, gaps collapsing before heights shrink when it does not) or a row (widths shared by
// weights after the fixed-width children, heights scaled by a reference child), placed in its rectangle
// by an alignment, optionally no wider than its content and over a background Panel.
#pragma once

#include "ui/widgets/Compound.h"
#include "ui/widgets/Panel.h"

#include <cstdint>
#include <vector>

namespace Engine::UI {

// How a container sizes one child: its share of a row's free width (0: its own width) and fixed sizes
// that replace the measured ones when above 0.
struct ChildLayout {
    Drawable* child = nullptr;
    float weight = 1.0f;
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    int spare = 0;
};

class Container : public Compound {
public:
    struct Measured {
        Drawable* child = nullptr;
        float width = 0.0f;
        float height = 0.0f;
    };

    explicit Container(std::uint32_t direction = 0);

    // Updates the child's record or appends one; a negative weight is stored as 0.
    void SetChildLayout(Drawable* child, float weight, Size fixed = {});
    // Rebuilds the measured entries for an inner width (see the type's comment).
    void MeasureChildren(float innerWidth);
    const std::vector<Measured>& MeasuredEntries() const { return measured_; }
    const std::vector<ChildLayout>& ChildLayouts() const { return layouts_; }

    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    // Arranges in the placement rectangle when it has an area, then lays the children out; nothing while
    // the page keeps its layout.
    void UpdateLayout() override;
    // The background Panel, when visible and asked for.
    void Draw(const DrawContext& context) override;
    // Forgets the child records and the reference child, then replaces the children.
    void SetChildren(ChildList&& children) override;

    std::uint32_t direction = 0; // 0 vertical, 1 horizontal
    Rect placement;
    Rect contentBox;
    float insetX = 0.0f;
    float insetY = 0.0f;
    float spacing = 0.0f;
    float linePitch = 0.0f;
    float minimumWidth = 0.0f;
    float minimumHeight = 0.0f;
    Drawable* referenceChild = nullptr;
    std::uint32_t verticalAlignment = 0; // 0 top, 1 centre, 2 bottom, 3 stretch
    std::uint32_t crossAlignment = 1;    // the same, for children in a row
    std::uint8_t shrinkToContentWidth = 0;
    std::uint8_t drawPanel = 0;
    Panel panel;

private:
    const ChildLayout* RecordOf(const Drawable* child) const;
    // A row's gap for an inner width.
    float RowSpacing(float innerWidth) const;
    // The reference child's measured height when it is measured with a height above 0, else none (0).
    float ReferenceHeight() const;

    std::vector<Measured> measured_;
    std::vector<ChildLayout> layouts_;
};

// Appends a container of that direction.
Container* AddContainer(ChildList& list, std::uint32_t direction);

} // namespace Engine::UI
