#include "FieldPictures.h"

#include "core/AppState.h"
#include "input/Bindings.h"
#include "support/SavedGameEntries.h"
#include "ui/text/TextLayout.h"
#include "ui/widgets/BindingList.h"
#include "ui/widgets/SavedGameList.h"
#include "ui/widgets/Scrollable.h"
#include "ui/widgets/TextInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Karnwick::Testing {
namespace field_scene {

using namespace Engine::UI;

constexpr Rect FieldRect{0.05f, 0.05f, 0.4f, 31.0f / 480.0f};
constexpr Point FieldPointer{0.1f, 0.07f};
constexpr Rect ListRect{0.5f, 0.02f, 0.45f, 0.45f};
constexpr Point SavesOrigin{0.05f, 0.5f};
constexpr Rect KeyboardKeys{0.5f, 0.55f, 0.45f, 0.1f};
constexpr Rect PadKeys{0.5f, 0.75f, 0.45f, 0.1f};
constexpr const char* FieldText = "Anna";

std::uint32_t FieldChannel(std::uint32_t c, int shift) {
    return (c >> shift) & 0xFFu;
}

bool NearColour(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (const int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(FieldChannel(a, shift)) - static_cast<int>(FieldChannel(b, shift))) > tolerance)
            return false;
    return true;
}

// The profile list: three entries, two rows.
std::unique_ptr<Scrollable> ProfileList() {
    std::vector<ScrollableItem> profiles(3);
    profiles[0].label = "ANNA";
    profiles[1].label = "BORIS";
    profiles[2].label = "CLEO";
    ScrollableStyle style;
    style.rect = ListRect;
    style.rowWidth = 0.4f;
    style.rowHeight = 0.05f;
    style.visibleRows = 2;
    auto list = std::make_unique<Scrollable>(style, std::move(profiles));
    list->Arrange(ListRect);
    return list;
}

} // namespace field_scene

using namespace field_scene;

FieldScene::FieldScene(std::uint32_t width, std::uint32_t height) : savedGame_(Engine::Core::App().gameIndex) {
    Engine::Core::App().gameIndex = 0;
    for (const std::uint32_t id : {2u, 4u, 5u, 6u, 11u})
        images_.AddMenuImage(id, 4, 4, 0xFFFFFFFFu);

    ChildList& widgets = page_.Widgets();
    TextInput* field = AddTextInput(widgets);
    field->Arrange(FieldRect);
    field->text = FieldText;
    field->caret = 4;

    widgets.Add(ProfileList());

    widgets.Emplace<SavedGameList>(SavesOrigin.x, SavesOrigin.y, SavedGameEntries(0, 3), nullptr);

    Engine::UI::BindingList* keyboard = widgets.Emplace<Engine::UI::BindingList>(
        std::vector<BindingListEntry>{{0, "JUMP"}, {1, "USE"}});
    keyboard->Arrange(KeyboardKeys);
    Engine::UI::BindingList* pad = widgets.Emplace<Engine::UI::BindingList>(std::vector<BindingListEntry>{{0, "JUMP"}});
    pad->deviceClass = 1;
    pad->Rebuild();
    pad->Arrange(PadKeys);

    harness_ = std::make_unique<PageHarness>(page_, width, height);
    harness_->SetPointer(FieldPointer);
    harness_->Layout();
    harness_->Update();
}

FieldScene::~FieldScene() {
    harness_.reset();
    Engine::Core::App().gameIndex = savedGame_;
}

void FieldScene::Draw(Engine::Render::UIFrame& frame) {
    frame = harness_->Draw();
}

void ExpectFieldScene(std::uint32_t width, std::uint32_t height,
                      const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) {
    const Rect vp = CanvasViewport(width, height);
    // The caret: right of the text at the focused size 24/480, from the text top + 0.05 - 18/480 down
    // 32/480, 16/640 wide.
    const float caretX = FieldRect.x + MeasureTextWidth(FieldText, 0.05f).w + 0.0125f;
    const float caretTop = FieldRect.y - (0.05f - 22.0f / 480.0f) + 0.05f - 18.0f / 480.0f;
    // The profile list shows two of three entries: the up arrow (top, one arrow height below the top) is
    // disabled at the first entry, the down arrow (below two row pitches and the gaps) enabled. The list
    // needs 2 pitches and 82/480: it shrinks by s to fit its rectangle.
    const float pitch = ProfileList()->RowPitch();
    const float s = std::min(1.0f, ListRect.h / (2.0f * pitch + 82.0f / 480.0f));
    const float ah = 0.033333335f * s;
    const float arrowX = ListRect.x + ListRect.w * 0.5f;
    const float upY = ListRect.y + ah * 1.5f;
    const float downY = ListRect.y + 2.0f * ah + 0.01875f * s + 2.0f * pitch * s + 0.01875f * s + ah * 0.5f;
    // The saved games' first row: its separator (menu image 11 in the normal colour) below the texts.
    const float rowY = SavesOrigin.y + 24.0f / 480.0f;
    const float separatorY = rowY + 0.06666667f + 0.041666668f * 0.5f;
    // A key's background, menu image 2 at 0xAF282828 over black: 0x28 x 0xAF / 255 = 0x1B. The keyboard
    // list's key columns: label (0.45 - 0.0125) x 0.53 wide, then gap, key, gap, key.
    const float c = (KeyboardKeys.w - 0.0125f) * 0.53f;
    const float keyX = KeyboardKeys.x + c + 0.0125f + 0.004f;
    const float padKeyX = PadKeys.x + c + 0.0125f + 0.004f;
    struct Spot {
        const char* what;
        Point canvas;
        std::uint32_t colour;
        int tolerance;
    };
    const Spot spots[] = {
        {"caret", {caretX, caretTop + 0.0333f}, 0xFFFFFFFFu, 2},
        {"below the caret", {caretX, caretTop + 0.075f}, 0xFF000000u, 2},
        {"disabled up arrow", {arrowX, upY}, 0xFF666666u, 2},
        {"enabled down arrow", {arrowX, downY}, 0xFFBCA07Au, 2},
        {"saved game separator", {SavesOrigin.x + 0.2f, separatorY}, 0xFFBCA07Au, 2},
        {"keyboard key background beside a short name", {keyX, KeyboardKeys.y + 0.075f}, 0xFF1B1B1Bu, 3},
        {"second keyboard key column", {KeyboardKeys.x + KeyboardKeys.w - 0.004f, KeyboardKeys.y + 0.025f},
         0xFF1B1B1Bu, 3},
        {"gamepad key background", {padKeyX, PadKeys.y + 0.05f}, 0xFF1B1B1Bu, 3},
    };
    for (const Spot& spot : spots) {
        const auto x = static_cast<std::uint32_t>((vp.x + vp.w * spot.canvas.x) * static_cast<float>(width));
        const auto y = static_cast<std::uint32_t>((vp.y + vp.h * spot.canvas.y) * static_cast<float>(height));
        const std::uint32_t got = at(x, y);
        EXPECT_TRUE(NearColour(got, spot.colour, spot.tolerance))
            << spot.what << " at (" << x << ", " << y << "): 0x" << std::hex << got << ", expected 0x" << spot.colour;
    }
}

} // namespace Karnwick::Testing
