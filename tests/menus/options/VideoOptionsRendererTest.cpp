// The video options page over the running renderer as the program wires it (its settings hooks, our own
// Direct3D 9 device, the fake Vulkan kit): the brightness preview reaches the device's gamma ramp and "No"
// puts the opening ramp back; Vulkan kept from Direct3D 9 is taken at the next frame, and the unanswered
// question brings Direct3D 9 back after 10 seconds.
#include "VideoPageProbe.h"

#include "core/Window.h"
#include "menus/MenuCommands.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Renderer.h"
#include "support/FakeVulkan.h"
#include "support/FrontEndState.h"
#include "support/GamePageScope.h"
#include "support/SettingsHooksGuard.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Popup.h"
#include "ui/widgets/Slider.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace render = Engine::Render;
namespace UI = Engine::UI;
namespace Menu = Engine::Menu;

// Runs the page against a started renderer instead of a recording double. The members are built
// before SetUp, in the order declared, and destroyed in reverse, so the renderer environment
// outlasts the rest. The tests start the backend themselves.
class VideoOptionsRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two questions have different button words, Yes and No against Keep and Revert, so
        // Press cannot answer the wrong one unnoticed. The countdown line has a plural and a
        // singular form.
        GamePageScope::SetMenuTexts({{"VideoBackConfrim", "Text", "Keep?"},
                                     {"VideoBackConfrim", "Yes", "Yes"},
                                     {"VideoBackConfrim", "No", "No"},
                                     {"VideoBackConfrim", "Cancel", "Cancel"},
                                     {"P_VideoMenu", "Brightness", "Brightness"},
                                     {"VideoApplyValidation", "Text", "Keep these settings?"},
                                     {"VideoApplyValidation", "Yes", "Keep"},
                                     {"VideoApplyValidation", "No", "Revert"},
                                     {"VideoApplyValidation", "Line4", "Reverting in %d seconds"},
                                     {"VideoApplyValidation", "Line4S", "Reverting in %d second"}});
    }
    void TearDown() override {
        // Undrained commands can own popups too, so both are released while the renderer and the
        // other members still exist.
        popup_.reset();
        Menu::Controller().commands.clear();
    }

    // The commands posted since the last call as words; a popup shown is kept.
    std::vector<std::string> Drain() {
        std::vector<Menu::Command> commands = std::move(Menu::Controller().commands);
        // A moved-from vector is valid but its content is unspecified; clearing it makes the next
        // Drain start from an empty list.
        Menu::Controller().commands.clear();
        std::vector<std::string> words;
        for (Menu::Command& command : commands) {
            if (command.kind == Menu::CommandKind::ShowPopup) {
                // Takes ownership from the command and replaces the popup shown before. A "close"
                // does not drop the held popup.
                popup_ = std::move(command.popup);
                words.emplace_back("popup");
            } else if (command.kind == Menu::CommandKind::Action &&
                       command.first == static_cast<int>(Menu::MenuAction::GoBack)) {
                words.emplace_back("back");
            } else if (command.kind == Menu::CommandKind::Action &&
                       command.first == static_cast<int>(Menu::MenuAction::ClosePopup)) {
                words.emplace_back("close");
            } else {
                // Gives an unexpected command a word of its own, so it breaks the comparison
                // instead of passing unseen.
                words.emplace_back("other");
            }
        }
        return words;
    }
    // A popup opened by the button waits in the command list until Drain, so the one being pressed
    // is not destroyed during its own call.
    void Press(const std::string& label) {
        ASSERT_NE(popup_, nullptr);
        UI::Button* button = FindButton(popup_->OwnChildren(), label);
        ASSERT_NE(button, nullptr) << label;
        button->Activate(false);
    }
    void RunCountdown(float seconds) { ASSERT_TRUE(RunVideoCountdown(popup_.get(), seconds)); }
    // Reads the ramp back from the device, so the tests see what arrived there and not what the
    // page meant to send. Red stands for the three channels.
    static std::array<WORD, 256> DeviceRed(IDirect3DDevice9* device) {
        D3DGAMMARAMP ramp{};
        device->GetGammaRamp(0, &ramp);
        std::array<WORD, 256> red{};
        std::copy(std::begin(ramp.red), std::end(ramp.red), red.begin());
        return red;
    }
    static std::string Title() { return SDL_GetWindowTitle(Engine::Platform::MainWindow()); }

    Dx9RendererFixture environment_;
    FakeVulkan kit_;
    FrontEndState state_;
    SettingsHooksGuard hooks_; // the program's own
    GamePageScope scope_{1};

private:
    std::unique_ptr<UI::Popup> popup_;
};

TEST_F(VideoOptionsRendererTest, ABrightnessPreviewReachesTheDeviceAndNoPutsTheRampBack) {
    ASSERT_TRUE(render::StartRenderer(render::BackendDirect3D9));
    IDirect3DDevice9* device = vur::render::ActiveRenderContext()->device;
    // Taken before the page exists, so it is the ramp that No has to bring back.
    const std::array<WORD, 256> opening = DeviceRed(device);
    UI::VideoOptions page;
    UI::Slider* brightness = VideoControl<UI::Slider>(page, "Brightness");
    ASSERT_NE(brightness, nullptr);
    // Fifty steps of one hundredth take brightness from 100 to 150, far enough for a clear
    // difference in the ramp.
    for (int i = 0; i < 50; ++i)
        brightness->Step(1);
    EXPECT_EQ(page.Pending().brightness, 150);
    const std::array<WORD, 256> brighter = DeviceRed(device);
    EXPECT_NE(brighter, opening) << "the preview is uploaded at once";
    // Compares the middle of the 256 entries, since a brighter ramp need not differ at its ends.
    EXPECT_GT(brighter[128], opening[128]);
    EXPECT_EQ(Engine::Config::CurrentSettings().video.brightness, 100);

    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"popup"}));
    Press("No");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "back"}));
    EXPECT_EQ(DeviceRed(device), opening);
}

TEST_F(VideoOptionsRendererTest, VulkanKeptIsTakenAtTheNextFrameAndTheUnansweredQuestionBringsDirect3D9Back) {
    // The setting has to agree with the backend started below, otherwise choosing Vulkan would not
    // be a change from it.
    Engine::Config::CurrentSettings().video.renderer = render::BackendDirect3D9;
    ASSERT_TRUE(render::StartRenderer(render::BackendDirect3D9));
    const vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    IDirect3DDevice9* device = context->device;
    UI::VideoOptions page;
    UI::Button* vulkan = FindButton(page.Widgets(), "Vulkan");
    ASSERT_NE(vulkan, nullptr);
    vulkan->Activate(false);
    EXPECT_FALSE(render::Selection().switchPending);
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"popup"}));
    Press("Yes");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "popup"}));
    ASSERT_TRUE(render::Selection().switchPending);

    // Yes only requests the switch. Until this call Direct3D 9 is still the active backend.
    render::ApplyRendererSwitch(); // what the next frame does first
    EXPECT_EQ(render::ActiveBackend(), render::BackendVulkan);
    EXPECT_TRUE(Title().ends_with(" [Vulkan]")) << Title();

    RunCountdown(5.0f);
    EXPECT_TRUE(Drain().empty());
    // 5 + 5 reaches exactly 10 seconds, which is enough to revert; after the first 5 nothing has
    // been posted.
    RunCountdown(5.0f);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "back"}));
    EXPECT_EQ(Engine::Config::CurrentSettings().video.renderer, render::BackendDirect3D9);
    // The timeout restores the setting and requests the way back, which again takes effect at a
    // frame's start.
    render::ApplyRendererSwitch();
    EXPECT_EQ(render::ActiveBackend(), render::BackendDirect3D9);
    // The pointers from before the switch must still hold: returning is expected to resume the
    // same context and device.
    EXPECT_EQ(vur::render::ActiveRenderContext(), context);
    EXPECT_EQ(context->device, device);
    EXPECT_TRUE(Title().ends_with(" [DX9]")) << Title();
    EXPECT_EQ(environment_.LogText().find("[error]"), std::string::npos) << environment_.LogText();
}

} // namespace
