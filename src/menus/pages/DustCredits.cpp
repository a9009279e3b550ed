/*
 * Wraps one Text and forwards measuring, arranging and drawing to it; layout and update both
 * rebuild its string.
 */
#include "menus/pages/DustCredits.h"

#include "menus/pages/PageStyle.h"
#include "ui/widgets/Text.h"

namespace Engine::UI {
DustCredits::DustCredits() : text_(std::make_unique<Text>(Menu::DustCreditLine("P_ExtraFeatures"))) {
    Menu::StyleDustLine(*text_);
}

// Defined here because the header only forward-declares Text, and the unique_ptr needs the
// complete type to delete it.
DustCredits::~DustCredits() = default;

Size DustCredits::Measure(float availableWidth) {
    return text_->Measure(availableWidth);
}

void DustCredits::Arrange(const Rect& rect) {
    text_->Arrange(rect);
}

void DustCredits::UpdateLayout() {
    text_->SetText(Menu::DustCreditLine("P_ExtraFeatures"));
}

void DustCredits::Update(const FrameState&) {
    UpdateLayout();
}

void DustCredits::Draw(const DrawContext& context) {
    text_->Draw(context);
}

DustCredits* AddDustCredits(ChildList& list) {
    return list.Emplace<DustCredits>();
}

} // namespace Engine::UI
