/*
 * Keeps a list of options and a current index, and shows the option between two arrow buttons. An
 * arrow calls Select, which stores the index, refreshes the label and arrows, runs the change
 * callback and finally plays the sound. AddSelector creates the children and wires them up; a
 * selector made by the constructor alone has none, which is why Refresh and Arrange test the
 * pointers.
 */
#include "ui/widgets/Selector.h"

#include "core/AppState.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ChangeSound.h"
#include "ui/widgets/LayoutRevision.h"
#include "ui/widgets/Text.h"

#include <algorithm>

namespace Engine::UI {
namespace {

// These are 16/640 and 16/480, a square on a 640 by 480 screen.
constexpr float ArrowWidth = 0.025f;
constexpr float ArrowHeight = 0.033333335f;

struct ArrowLook {
    ImageSource left;
    ImageSource right;
    float leftRotation = -90.0f;
    float rightRotation = -90.0f;
};

// The first two games have an image for each side, both turned the same way; any other game uses
// one image turned in opposite directions.
ArrowLook ArrowsOf(int game) {
    switch (game) {
    case 0:
        return {{4, 1}, {5, 1}, -90.0f, -90.0f};
    case 1:
        return {{0x2F004D27u, 0}, {0x2F004D26u, 0}, -90.0f, -90.0f};
    default:
        return {{0x680102BBu, 0}, {0x680102BBu, 0}, -90.0f, 90.0f};
    }
}

// Index 7 of three options becomes 2. The zero test keeps count - 1 from wrapping round.
std::uint64_t Clamped(std::uint64_t index, std::size_t count) {
    return count == 0 ? 0 : std::min<std::uint64_t>(index, count - 1);
}

void SetArrowEnabled(Button& arrow, bool enabled) {
    arrow.enabled = enabled ? 1 : 0;
    // A disabled arrow must not keep the hover or press it had when its last step reached the end.
    if (!enabled)
        arrow.ClearInteractionState();
}

} // namespace

// The minimum height is the style's original height; later calls of Arrange don't change it, so
// Measure doesn't grow with the layout.
Selector::Selector(const SelectorStyle& style)
    : rect_(style.rect), arrowScale_(style.arrowScale), arrowInset_(style.arrowInset), textSize_(style.textSize),
      minimumHeight_(style.rect.h) {}

Selector& Selector::SetOnChange(std::function<void(std::uint64_t)> onChange) {
    onChange_ = std::move(onChange);
    return *this;
}

void Selector::SetOptions(std::vector<std::string> options, std::uint64_t index) {
    options_ = std::move(options);
    index_ = Clamped(index, options_.size());
    Refresh();
}

// With no options the label is empty and both arrows are disabled.
void Selector::Refresh() {
    // The label and whatever the change callback alters next.
    InvalidateLayout();
    if (left_ != nullptr)
        SetArrowEnabled(*left_, !options_.empty() && index_ > 0);
    if (label_ != nullptr)
        label_->SetText(options_.empty() ? std::string() : options_[index_]);
    if (right_ != nullptr)
        SetArrowEnabled(*right_, index_ + 1 < options_.size());
}

void Selector::Select(std::uint64_t n) {
    if (n >= options_.size() || n == index_)
        return;
    index_ = n;
    // The index and label are already new when the callback runs, so it can read them back from
    // the selector.
    Refresh();
    if (onChange_) {
        // Running a copy keeps the function alive if the callback replaces it or destroys the
        // selector.
        const std::function<void(std::uint64_t)> call = onChange_;
        call(n);
    }
    PlayValueChangeSound();
}

Size Selector::Measure(float availableWidth) {
    return {availableWidth, std::max({arrowScale_ * ArrowHeight, textSize_, minimumHeight_})};
}

void Selector::Arrange(const Rect& r) {
    rect_ = r;
    const float aw = arrowScale_ * ArrowWidth;
    const float ah = arrowScale_ * ArrowHeight;
    const float top = r.y + r.h * 0.5f - ah * 0.5f;
    // The margins pad a small arrow to at least 0.0375 by 0.04375, or to the full height of a
    // taller rectangle. At scale 1 that is 0.00625 on each side; an arrow already larger gets
    // none.
    const float marginX = std::max(0.0f, (0.0375f - aw) * 0.5f);
    const float marginY = std::max(0.0f, (std::max(0.04375f, r.h) - ah) * 0.5f);
    const float xs[2] = {r.x + arrowInset_, r.x + r.w - arrowInset_ - aw};
    Button* arrows[2] = {left_, right_};
    for (int i = 0; i < 2; ++i) {
        if (arrows[i] == nullptr)
            continue;
        arrows[i]->arranged = {xs[i], top, aw, ah};
        arrows[i]->preferred = {aw, ah};
        arrows[i]->marginX = marginX;
        arrows[i]->marginY = marginY;
        arrows[i]->PlaceLabel();
    }
    // The label takes the space between the arrows, with no width when they leave none.
    if (label_ != nullptr)
        label_->Arrange({r.x + arrowInset_ + aw, r.y, std::max(0.0f, r.w - 2.0f * (arrowInset_ + aw)), r.h});
}

Selector* AddSelector(ChildList& list, const SelectorStyle& style, std::vector<std::string> options,
                      std::uint64_t index) {
    auto selector = std::make_unique<Selector>(style);
    Selector* s = selector.get();
    s->options_ = std::move(options);
    s->index_ = Clamped(index, s->options_.size());

    const int game = Core::CurrentGame();
    const ArrowLook look = ArrowsOf(game);
    const std::uint32_t normal = game == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
    const std::uint32_t highlight = game == 0 ? 0xFFFFFFFFu : 0xFFFFFFB4u;

    ChildList children;
    s->left_ = AddImageButton(children, look.left);
    s->label_ = AddText(children, "");
    s->right_ = AddImageButton(children, look.right);
    for (Button* arrow : {s->left_, s->right_}) {
        arrow->normalColour = normal;
        arrow->highlightColour = highlight;
        // Select plays the change sound itself.
        arrow->sounds = 0;
    }
    s->left_->rotation = look.leftRotation;
    s->right_->rotation = look.rightRotation;
    // Capturing the raw pointer is sound because moving the unique_ptr into the list leaves the
    // selector at the same address.
    s->left_->SetAction([s] {
        if (s->index_ > 0)
            s->Select(s->index_ - 1);
    });
    s->right_->SetAction([s] {
        if (s->index_ + 1 < s->options_.size())
            s->Select(s->index_ + 1);
    });
    s->label_->SetSize(style.textSize);
    // Starting from the label's present style keeps the fields that aren't set here.
    TextStyle labelStyle = s->label_->Style();
    labelStyle.colour = normal;
    labelStyle.alignment = 1;
    s->label_->SetStyle(labelStyle);

    s->SetChildren(std::move(children));
    // Arrange and Refresh come after the child pointers are filled in, as they would otherwise
    // skip the arrows and label.
    s->Arrange(style.rect);
    s->Refresh();
    list.Add(std::move(selector));
    return s;
}

} // namespace Engine::UI
