/*
 * Stacks its visible children in a column, or in a row when direction is 1. MeasureChildren fills
 * measured_ with the widths and heights for a given inner width; Measure sums them up, and Arrange
 * measures again for the final width before placing the children. Column and row each shrink their
 * content when the room is too small. Layout records refer to children by address, so they are
 * dropped whenever the list is replaced.
 */
#include "ui/widgets/Container.h"

#include "ui/widgets/LayoutRevision.h"

#include <algorithm>

namespace Engine::UI {
namespace {

float Aligned(std::uint32_t alignment, float room) {
    // Value 3 means fill and is handled by the callers before they get here.
    return alignment == 1 ? room * 0.5f : alignment == 2 ? room : 0.0f;
}

} // namespace

Container::Container(std::uint32_t dir) : direction(dir) {}

const ChildLayout* Container::RecordOf(const Drawable* child) const {
    for (const ChildLayout& record : layouts_) {
        if (record.child == child)
            return &record;
    }
    return nullptr;
}

void Container::SetChildLayout(Drawable* child, float weight, Size fixed) {
    // Negative and NaN weights become exactly 0, which the row layout tests for and treats as
    // "keeps its own width".
    const float stored = weight > 0.0f ? weight : 0.0f;
    InvalidateLayout();
    for (ChildLayout& record : layouts_) {
        if (record.child == child) {
            record.weight = stored;
            record.fixedWidth = fixed.w;
            record.fixedHeight = fixed.h;
            return;
        }
    }
    layouts_.push_back({child, stored, fixed.w, fixed.h, 0});
}

float Container::RowSpacing(float innerWidth) const {
    const std::size_t n = measured_.size();
    // Caps the gaps so that together they do not exceed the row: four children in 0.3 with spacing
    // 0.2 get 0.1 each. It counts measured_, so that must be filled first.
    return n > 1 ? std::min(innerWidth / static_cast<float>(n - 1), spacing) : spacing;
}

void Container::MeasureChildren(float x) {
    measured_.clear();
    float fixedSum = 0.0f;
    float weightSum = 0.0f;
    const ChildList& children = OwnChildren();
    for (std::size_t i = 0; i < children.size(); ++i) {
        Drawable* child = children[i];
        if (child == nullptr || !child->IsVisible())
            continue;
        const ChildLayout* record = RecordOf(child);
        // A child without a record shares the free width with weight 1.
        const ChildLayout plain{child, 1.0f, 0.0f, 0.0f, 0};
        const ChildLayout& r = record != nullptr ? *record : plain;
        Size size = child->Measure(x);
        if (r.fixedWidth > 0.0f)
            size.w = r.fixedWidth;
        if (r.fixedHeight > 0.0f)
            size.h = r.fixedHeight;
        if (direction == 1) {
            if (r.weight == 0.0f)
                fixedSum += size.w;
            else
                weightSum += r.weight;
        }
        measured_.push_back({child, size.w, size.h});
    }
    if (direction != 1)
        return;

    // Three children in width 1.0 with spacing 0.05 leave 0.9. If one is fixed at 0.3, the
    // remaining 0.6 goes to weights 1 and 2 as 0.2 and 0.4.
    const float free = std::max(x - static_cast<float>(measured_.empty() ? 0 : measured_.size() - 1) * RowSpacing(x), 0.0f);
    // Fixed widths adding up to 1.2 in 0.9 are scaled by 0.75, and weighted children then get
    // nothing.
    const float shrink = fixedSum > free && fixedSum > 0.0f ? free / fixedSum : 1.0f;
    const float rest = std::max(free - fixedSum, 0.0f);
    for (Measured& entry : measured_) {
        const ChildLayout* record = RecordOf(entry.child);
        const float weight = record != nullptr ? record->weight : 1.0f;
        if (weight == 0.0f)
            entry.width = shrink * entry.width;
        else
            entry.width = weightSum > 0.0f ? weight * rest / weightSum : shrink * entry.width;
        // The height can depend on the width, so it is asked for again at the final one.
        const Size again = entry.child->Measure(entry.width);
        entry.height = record != nullptr && record->fixedHeight > 0.0f ? record->fixedHeight : again.h;
    }
}

float Container::ReferenceHeight() const {
    if (referenceChild == nullptr)
        return 0.0f;
    // A hidden reference child is not in measured_, so the row falls back to its ordinary heights.
    for (const Measured& entry : measured_) {
        if (entry.child == referenceChild && entry.height > 0.0f)
            return entry.height;
    }
    return 0.0f;
}

Size Container::Measure(float available) {
    if (!IsVisible())
        return {};
    const float inner = std::max(available - 2.0f * insetX, 0.0f);
    MeasureChildren(inner);
    float width = 0.0f;
    float height = 0.0f;
    if (direction != 1) {
        for (std::size_t i = 0; i < measured_.size(); ++i) {
            width = std::max(width, measured_[i].width);
            height += measured_[i].height;
            // Aims at linePitch between the centres of neighbours, with spacing as the least gap:
            // pitch 0.1 and heights 0.04 and 0.06 give 0.05.
            if (i > 0)
                height += std::max(linePitch - (measured_[i - 1].height + measured_[i].height) * 0.5f, spacing);
        }
    } else {
        for (const Measured& entry : measured_) {
            width += entry.width;
            height = std::max(height, entry.height);
        }
        if (measured_.size() > 1)
            width += static_cast<float>(measured_.size() - 1) * RowSpacing(inner);
        // The reference child sets the row's height even when another child is taller.
        if (const float reference = ReferenceHeight(); reference > 0.0f)
            height = reference;
    }
    return {std::max(width + 2.0f * insetX, minimumWidth), std::max(height + 2.0f * insetY, minimumHeight)};
}

void Container::Arrange(const Rect& rect) {
    if (!IsVisible())
        return;
    const float w = shrinkToContentWidth != 0 ? std::min(rect.w, Measure(rect.w).w) : rect.w;
    // Measured again at w, because a narrower box can need more height.
    const Size preferred = Measure(w);
    float c = rect.h;
    float d = 0.0f;
    if (verticalAlignment != 3) {
        c = std::min(preferred.h, rect.h);
        d = Aligned(verticalAlignment, rect.h - c);
    }
    contentBox = {rect.x + (rect.w - w) * 0.5f, rect.y + d, w, c};
    panel.rect = contentBox;
    panel.outset = 1;

    const float a = std::max(w - 2.0f * insetX, 0.0f);
    MeasureChildren(a);
    const float h = std::max(c - 2.0f * insetY, 0.0f);
    const float x0 = contentBox.x + insetX;
    const float y0 = contentBox.y + insetY;
    const float reference = ReferenceHeight();
    float sum = 0.0f;
    for (const Measured& entry : measured_)
        sum += entry.height;

    if (direction != 1) {
        float gaps = 0.0f;
        for (std::size_t i = 1; i < measured_.size(); ++i)
            gaps += std::max(linePitch - (measured_[i - 1].height + measured_[i].height) * 0.5f, spacing);
        float y = y0 + std::max(h - sum - gaps, 0.0f) * 0.5f;
        // Gaps give way before the children do: height 0.5 with children of 0.4 and gaps of 0.2
        // halves the gaps. Once the children alone exceed the height, the gaps are 0 and m shrinks
        // the children.
        const float k = gaps > 0.0f ? std::min(std::max(h - sum, 0.0f) / gaps, 1.0f) : 0.0f;
        const float m = sum > h && sum > 0.0f ? h / sum : 1.0f;
        for (std::size_t i = 0; i < measured_.size(); ++i) {
            if (i > 0)
                y += std::max(linePitch - (measured_[i - 1].height + measured_[i].height) * 0.5f, spacing) * k;
            const float height = m * measured_[i].height;
            measured_[i].child->Arrange({x0, y, a, height});
            y += height;
        }
        return;
    }

    const float gap = RowSpacing(a);
    // All heights shrink by the reference's factor and keep their proportions. A child taller than
    // the reference then has negative room, and centring lets it stick out equally at both ends.
    const float scale = reference > 0.0f ? std::min(h / reference, 1.0f) : 0.0f;
    float pen = x0;
    for (const Measured& entry : measured_) {
        float height = h;
        float offset = 0.0f;
        if (crossAlignment != 3) {
            height = reference > 0.0f ? entry.height * scale : std::min(entry.height, h);
            offset = Aligned(crossAlignment, h - height);
        }
        entry.child->Arrange({pen, y0 + offset, entry.width, height});
        pen += entry.width + gap;
    }
}

void Container::UpdateLayout() {
    if (KeepingLayout())
        return;
    // Without a positive placement the container does not arrange itself and keeps the rectangle
    // its parent gave it.
    if (placement.w > 0.0f && placement.h > 0.0f)
        Arrange(placement);
    Drawable::UpdateLayout();
}

void Container::Draw(const DrawContext& context) {
    if (IsVisible() && drawPanel != 0)
        panel.Draw(context);
}

void Container::SetChildren(ChildList&& children) {
    if (&children == &OwnChildren())
        return;
    // Cleared before the children go: the old addresses would dangle, and a new widget at a reused
    // address would inherit a foreign record.
    layouts_.clear();
    referenceChild = nullptr;
    measured_.clear();
    Compound::SetChildren(std::move(children));
}

Container* AddContainer(ChildList& list, std::uint32_t direction) {
    return list.Emplace<Container>(direction);
}

} // namespace Engine::UI
