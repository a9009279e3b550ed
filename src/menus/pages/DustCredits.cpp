#include "menus/pages/DustCredits.h"

#include "menus/pages/PageStyle.h"
#include "ui/widgets/Text.h"

namespace Engine::UI {
namespace {

constexpr float DustLineSize = 0.0375f;
constexpr std::uint32_t DustLineColour = 0xFFFFB464u;

} // namespace

DustCredits::DustCredits() : text_(std::make_unique<Text>(Menu::DustCreditLine("P_ExtraFeatures"))) {
    TextStyle style = text_->Style();
    style.size = DustLineSize;
    style.colour = DustLineColour;
    style.shadow = 1;
    style.alignment = 2;
    text_->SetStyle(style);
}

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

void DustCredits::Draw(const DrawContext& context) {
    text_->Draw(context);
}

DustCredits* AddDustCredits(ChildList& list) {
    return list.Emplace<DustCredits>();
}

} // namespace Engine::UI
