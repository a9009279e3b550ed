// The options pages' choice of one text of a list: a centred label between a left and a right arrow
// button. An arrow steps to the previous or next option without wrapping (the arrow at an end is
// disabled); a step runs the change callback with the new index and plays the game's change sound.
#pragma once

#include "ui/widgets/Compound.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine::UI {

class Button;
class Text;

struct SelectorStyle {
    Rect rect;
    float arrowScale = 1.0f; // arrows are 0.025 x scale wide, 0.033333335 x scale high
    float arrowInset = 0.0f; // from each side of the rectangle
    float textSize = 0.0f;
};

class Selector : public Compound {
public:
    explicit Selector(const SelectorStyle& style);

    Selector& SetOnChange(std::function<void(std::uint64_t)> onChange);
    // Replaces the options and the index (clamped) without the callback or a sound.
    void SetOptions(std::vector<std::string> options, std::uint64_t index);
    // Steps to option n: nothing when it is past the end or current; otherwise the callback, then the
    // sound (the callback may destroy the selector: nothing of it is touched afterwards).
    void Select(std::uint64_t n);

    std::uint64_t Index() const { return index_; }
    const std::vector<std::string>& Options() const { return options_; }
    Button* LeftArrow() const { return left_; }
    Button* RightArrow() const { return right_; }
    Text* Label() const { return label_; }

    // (available width, the largest of the arrow height, the text size and the minimum height).
    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;

private:
    friend Selector* AddSelector(ChildList&, const SelectorStyle&, std::vector<std::string>, std::uint64_t);
    void Refresh();

    Rect rect_;
    float arrowScale_ = 1.0f;
    float arrowInset_ = 0.0f;
    float textSize_ = 0.0f;
    float minimumHeight_ = 0.0f;
    std::vector<std::string> options_;
    std::uint64_t index_ = 0;
    std::function<void(std::uint64_t)> onChange_;
    Button* left_ = nullptr;
    Text* label_ = nullptr;
    Button* right_ = nullptr;
};

// Creates a selector of the options at the index (clamped), laid out in the style's rectangle, and
// appends it to the list.
Selector* AddSelector(ChildList& list, const SelectorStyle& style, std::vector<std::string> options,
                      std::uint64_t index);

} // namespace Engine::UI
