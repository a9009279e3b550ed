/*
 * Shows one page of the current game's move table at a time and refills the body when the page
 * changes. The constructor picks the table, builds the title, the arrows and an empty body once,
 * and fills them through the same page builder that later changes use. Key, d-pad and arrow
 * presses only record a wanted index; the next layout moves to it, refills the body and places the
 * focus. The page builder reads the index and the widgets back from the page, so both must be set
 * before it runs.
 */
#include "menus/pages/ComboList.h"

#include "core/AppState.h"
#include "menus/pages/PageStyle.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/TreeWalks.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Engine::UI {
namespace {

// 560 / 640 is 0.875, the figure that also stands in the body's placement, so the two must change
// together.
constexpr float ComboBodyWidth = 560.0f / 640.0f;
constexpr std::uint32_t FirstGameArrowImage = 4;
constexpr std::uint32_t SecondGameArrowKey = 0x2F004D27u;
constexpr std::uint32_t FirstGameColour = 0xFFBCA07Au;

constexpr int RightScancode = 79;
constexpr int LeftScancode = 80;
constexpr int DpadLeft = 13;
constexpr int DpadRight = 14;

// The third game gets a text button. The others use one image per game for both directions, turned
// by 90 degrees for next and -90 for previous.
Button* AddArrow(ChildList& holder, bool next) {
    Button* arrow = nullptr;
    if (Core::CurrentGame() == 2) {
        arrow = AddButton(holder, next ? ">" : "<");
    } else {
        const ImageSource image = Core::CurrentGame() == 0 ? ImageSource{FirstGameArrowImage, 1}
                                                           : ImageSource{SecondGameArrowKey, 0};
        arrow = AddImageButton(holder, image);
        arrow->rotation = next ? 90.0f : -90.0f;
    }
    arrow->preferred = {Menu::PageArrowWidth, Menu::PageArrowHeight};
    return arrow;
}

Container* AddArrowHolder(ChildList& row) {
    Container* holder = AddContainer(row, 0u);
    holder->minimumWidth = Menu::PageArrowWidth;
    holder->minimumHeight = 0.0416667f;
    return holder;
}

} // namespace

ComboList::ComboList() : table_(Menu::CurrentComboTable()) {
    const bool first = Core::CurrentGame() == 0;
    MenuFrame* frame = AddMenuFrame(Widgets(), 0u);
    frame->SetBodyPanel(false, ComboBodyWidth);
    // The title comes from the first page's section and is not set again on a page change; front()
    // needs a table with at least one page.
    const std::string_view firstSection = table_.front().section;
    frame->SetTitle(Engine::Text::LookupMenuText(firstSection, "Title"))->SetAlignment(1);
    frame->header->spacing = 0.01875f;

    body_ = AddContainer(frame->body->OwnChildren(), 0u);
    body_->placement = {0.0625f, 0.2270833f, 0.875f, 0.6395833f};
    body_->verticalAlignment = 0;
    body_->spacing = 0.0125f;

    Container* row = AddContainer(frame->header->OwnChildren(), 1u);
    row->shrinkToContentWidth = 1;
    row->spacing = 0.025f;
    row->minimumHeight = 0.0791667f;
    previousHolder_ = AddArrowHolder(row->OwnChildren());
    previous_ = AddArrow(previousHolder_->OwnChildren(), false);
    subtitle_ = AddText(row->OwnChildren(), std::string());
    TextStyle style = subtitle_->Style();
    style.size = 0.0458333f;
    style.alignment = 1;
    style.colour = first ? FirstGameColour : 0xFFFFFFFFu;
    style.shadow = 1;
    subtitle_->SetStyle(style);
    nextHolder_ = AddArrowHolder(row->OwnChildren());
    next_ = AddArrow(nextHolder_->OwnChildren(), true);
    next_->focusRequest = 1;
    previous_->SetAction([this] { RequestPrevious(); });
    next_->SetAction([this] { RequestNext(); });

    Menu::AddBackButton(frame->footer->OwnChildren(), firstSection);
    // Comes last because it dereferences the subtitle, the body and both arrow holders assigned
    // above. With index_ still 0 it also hides the previous arrow's holder.
    Menu::BuildComboPage(*this);
}

ComboList::~ComboList() = default;

// The index is not checked here; the two callers keep it inside the table. They count from index_,
// not requested_, so presses before a layout do not add up: at index 3, Right twice asks for 4,
// and Right then Left ends at 2.
void ComboList::Request(std::size_t index) {
    requested_ = index;
    pending_ = true;
}

void ComboList::RequestPrevious() {
    if (index_ > 0)
        Request(index_ - 1);
}

void ComboList::RequestNext() {
    if (index_ + 1 < table_.size())
        Request(index_ + 1);
}

bool ComboList::HandleEvent(const Platform::Event& event, Point pointer) {
    int direction = 0;
    if (event.kind == Platform::EventKind::KeyDown &&
        (event.scancode == RightScancode || event.scancode == LeftScancode)) {
        // A held key turns one page only: its repeats stop here and do not reach
        // Page::HandleEvent.
        if (event.repeat)
            return true;
        direction = event.scancode == RightScancode ? 1 : -1;
    } else if (event.kind == Platform::EventKind::GamepadButtonDown &&
               (event.gamepadButton == DpadRight || event.gamepadButton == DpadLeft)) {
        direction = event.gamepadButton == DpadRight ? 1 : -1;
    }
    if (direction == 0)
        return Page::HandleEvent(event, pointer);
    if (direction > 0)
        RequestNext();
    else
        RequestPrevious();
    return true;
}

void ComboList::Layout(const PointerState& state) {
    if (pending_) {
        pending_ = false;
        // Must run while the old body widgets still exist, since BuildComboPage replaces them.
        CancelInteractionOfList(Widgets());
        // Taken before index_ is overwritten, because the focus choice below needs the direction
        // of the change.
        const bool grew = requested_ > index_;
        index_ = requested_;
        Menu::BuildComboPage(*this);
        const bool last = index_ + 1 >= table_.size();
        // Focus stays on the arrow of travel unless that arrow is now hidden. With 10 pages, index
        // 7 to 8 focuses next, 8 to 9 previous, 5 to 4 previous and 1 to 0 next.
        if (index_ == 0 || (grew && !last))
            next_->focusRequest = 1;
        else
            previous_->focusRequest = 1;
    }
    Page::Layout(state);
}

} // namespace Engine::UI

namespace Engine::Menu {
namespace {

constexpr std::uint32_t FirstGameColour = 0xFFBCA07Au;
constexpr std::uint32_t HeadingColour = 0xFFFF3737u;

// An entry without a name is looked up by its id; the index goes along either way.
std::string ItemText(std::string_view section, const ComboItem& item) {
    return item.name.empty() ? Engine::Text::LookupMenuText(section, item.id, item.index)
                             : Engine::Text::LookupMenuText(section, item.name, item.index);
}

// Lines at line feeds, trailing line feeds removed first; an empty text is one empty line.
std::vector<std::string> SplitLines(std::string text) {
    // Blank lines inside the text stay, so keys and descriptions keep matching row by row:
    // "A\n\nB\n" gives "A", "" and "B".
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

UI::Text* AddColumnText(UI::ChildList& row, std::string text) {
    UI::Text* line = UI::AddText(row, std::move(text));
    UI::TextStyle style = line->Style();
    style.size = 0.025f;
    style.alignment = 0;
    style.colour = Core::CurrentGame() == 0 ? FirstGameColour : 0xFFFFFFFFu;
    style.shadow = 0;
    line->SetStyle(style);
    return line;
}

} // namespace

void BuildComboPage(UI::ComboList& page) {
    const ComboPage& current = page.CurrentPage();
    const std::span<const ComboItem> items = current.items;
    const bool first = Core::CurrentGame() == 0;
    // The first entry fills the header subtitle whatever its kind, so a page needs at least one
    // entry and the loop starts at 1.
    page.Subtitle().SetText(ItemText(current.section, items.front()));

    UI::ChildList widgets;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const ComboItem& item = items[i];
        switch (item.kind) {
        case ComboItemKind::Subtitle:
        case ComboItemKind::Heading: {
            const bool subtitle = item.kind == ComboItemKind::Subtitle;
            UI::Text* text = UI::AddText(widgets, ItemText(current.section, item));
            UI::TextStyle style = text->Style();
            // 22 / 480 is 0.0458333, the size the constructor gives the header subtitle, so a
            // second subtitle in the body matches it.
            style.size = (subtitle ? 22.0f : 18.0f) / 480.0f;
            style.alignment = 1;
            style.colour = first ? FirstGameColour : (subtitle ? 0xFFFFFFFFu : HeadingColour);
            style.shadow = subtitle ? 1 : 0;
            text->SetStyle(style);
            break;
        }
        case ComboItemKind::MoveKeys: {
            const std::vector<std::string> keys = SplitLines(ItemText(current.section, item));
            std::vector<std::string> descriptions;
            // A description is paired only when it directly follows its keys; ++i takes it here so
            // that the loop does not meet it again.
            if (i + 1 < items.size() && items[i + 1].kind == ComboItemKind::Description)
                descriptions = SplitLines(ItemText(current.section, items[++i]));
            UI::Container* column = UI::AddContainer(widgets, 0u);
            // The longer side sets the row count: 3 key lines with 2 description lines make 3
            // rows, the last with an empty right text.
            const std::size_t rows = std::max(keys.size(), descriptions.size());
            for (std::size_t r = 0; r < rows; ++r) {
                UI::Container* row = UI::AddContainer(column->OwnChildren(), 1u);
                row->spacing = 0.025f;
                row->minimumHeight = 0.0375f;
                row->crossAlignment = 0;
                AddColumnText(row->OwnChildren(), r < keys.size() ? keys[r] : std::string());
                AddColumnText(row->OwnChildren(), r < descriptions.size() ? descriptions[r] : std::string());
            }
            break;
        }
        // Reached only by a description that does not directly follow move keys; it adds no
        // widget.
        case ComboItemKind::Description:
            break;
        }
    }
    page.Body().SetChildren(std::move(widgets));
    // Hiding the holder hides its arrow at the ends of the table; with a single page both would be
    // hidden.
    page.PreviousHolder().SetVisible(page.PageIndex() > 0);
    page.NextHolder().SetVisible(page.PageIndex() + 1 < page.PageCount());
}

} // namespace Engine::Menu
