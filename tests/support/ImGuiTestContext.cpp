/*
 * Drives Dear ImGui without a renderer in two ways. The first makes a private ImGui context, in
 * which a fixed window can be built as one complete frame. The second starts the program's debug
 * UI on an SDL window, feeds it mouse and key state from one shared input record and collects the
 * text each frame writes. Its searches find widgets by moving that mouse, building a frame and
 * reading which ID ImGui reports as hovered, so a search can run many frames and replaces the
 * captured text.
 */
#include "support/ImGuiTestContext.h"

#include "core/AppState.h"

#include <SDL.h>
#include <imgui_internal.h>

#include <cfloat>

namespace Karnwick::Testing {

ImGuiTestContext::ImGuiTestContext(float width, float height)
    : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    // CreateContext leaves an already current context current, so the new one has to be selected
    // before its IO is set up.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
}

ImGuiTestContext::~ImGuiTestContext() {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
}

bool BuildKnownWindowFrame(int extraRectangles) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(4, 4));
    ImGui::SetNextWindowSize(ImVec2(120, 60));
    // Colour and border are pushed before Begin, which reads them, so the fill matches
    // KnownWindowBackground right up to the window's edge.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0x28, 0x28, 0x28, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(KnownWindowName, nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The extra rectangles all cover the same pixel at (100, 50), so they add vertices without
    // touching the known rectangle or the text.
    for (int i = 0; i < extraRectangles; ++i)
        list->AddRectFilled(ImVec2(100, 50), ImVec2(101, 51), IM_COL32(0, 0, 0, 255));
    // The constant is 0xAARRGGBB while IM_COL32 takes red, green, blue, alpha: 0xFF00FF00 becomes
    // (0, 255, 0, 255).
    const std::uint32_t c = KnownRectangleColour;
    list->AddRectFilled(ImVec2(KnownRectangleLeft, KnownRectangleTop),
                        ImVec2(KnownRectangleRight, KnownRectangleBottom),
                        IM_COL32((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24));
    ImGui::SetCursorScreenPos(ImVec2(KnownTextX, KnownTextY));
    ImGui::TextUnformatted(KnownText);
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::Render();
    return true;
}

bool ShowKnownWindow() {
    return BuildKnownWindowFrame();
}

bool ShowDebugUiWithoutWindows() {
    return true;
}

} // namespace Karnwick::Testing

namespace Karnwick::Testing {
namespace {

// The clipboard callback is a plain function, so the live context publishes its texts_ here; while
// this is null the text is discarded.
std::string* capturedTexts = nullptr;

void ApplyFrameInput(ImGuiIO& io) {
    const DebugUiTestContext::FrameInput& input = DebugUiTestContext::Input();
    // A negative mouseX alone means no mouse, whatever mouseY holds; -FLT_MAX is ImGui's own mark
    // for that.
    io.MousePos = input.mouseX < 0.0f ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(input.mouseX, input.mouseY);
    io.MouseDown[0] = input.leftDown;
    io.MouseDown[1] = io.MouseDown[2] = false;
    io.KeysDown[SDL_SCANCODE_ESCAPE] = input.escapeDown;
}

// The frame's texts go to ImGui's text log from the start of the frame (no tree opens for it). ImGui ends
// the log with the first window that ends, the diagnostics window, and hands a clipboard log to the
// clipboard function: here, the captured texts.
void StartTextLog(ImGuiContext*, ImGuiContextHook*) {
    ImGui::LogToClipboard(0);
}

void EndTextLog(ImGuiContext*, ImGuiContextHook*) {
    // Does nothing when a window's end has already finished the log; otherwise it hands the text
    // over before the frame closes.
    ImGui::LogFinish();
}

void CaptureTexts(void*, const char* text) {
    if (capturedTexts)
        *capturedTexts += text;
}

} // namespace

DebugUiTestContext::FrameInput& DebugUiTestContext::Input() {
    static FrameInput input;
    return input;
}

DebugUiTestContext::DebugUiTestContext(int width, int height) {
    // The input record is static and outlives each context, so values left by an earlier one are
    // cleared first.
    Input() = {};
    if (!sdl_.Ok())
        return;
    window_ = SDL_CreateWindow("debug UI", 0, 0, width, height, 0);
    if (!window_)
        return;
    savedMainWindow_ = Engine::Core::App().mainWindow;
    Engine::Core::App().mainWindow = window_;
    started_ = Engine::Debug::StartDebugUi(window_);
    if (!started_)
        return;
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int atlasWidth = 0;
    int atlasHeight = 0;
    // Asking for the pixels makes ImGui build the font atlas, which NewFrame requires; the pixels
    // themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
    ImGuiContextHook start;
    start.Type = ImGuiContextHookType_NewFramePost;
    start.Callback = &StartTextLog;
    ImGui::AddContextHook(ImGui::GetCurrentContext(), &start);
    ImGuiContextHook end;
    end.Type = ImGuiContextHookType_EndFramePre;
    end.Callback = &EndTextLog;
    ImGui::AddContextHook(ImGui::GetCurrentContext(), &end);
    capturedTexts = &texts_;
    io.SetClipboardTextFn = &CaptureTexts;
    Engine::Debug::SetDebugUiInputHookForTesting(&ApplyFrameInput);
}

DebugUiTestContext::~DebugUiTestContext() {
    Engine::Debug::SetDebugUiInputHookForTesting(nullptr);
    capturedTexts = nullptr;
    Engine::Debug::ShutdownDebugUi();
    // The main window was replaced only if window_ was created, so it is put back under the same
    // condition, once the debug UI on it is shut down.
    if (window_) {
        Engine::Core::App().mainWindow = savedMainWindow_;
        SDL_DestroyWindow(window_);
    }
    Input() = {};
}

bool DebugUiTestContext::Frame() {
    texts_.clear();
    return Engine::Debug::BuildDebugUiFrame();
}

ImGuiWindow* DebugUiTestContext::Diagnostics() const {
    return ImGui::GetCurrentContext() ? ImGui::FindWindowByName("##TessaloyDiagnostics") : nullptr;
}

ImGuiID DebugUiTestContext::BlockItemId(const char* block, const char* label) const {
    const ImGuiWindow* window = Diagnostics();
    if (!window)
        return 0;
    // Nests the hashes as ImGui does for a label under PushID(block) in that window.
    return ImHashStr(label, 0, ImHashStr(block, 0, window->ID));
}

std::optional<ImVec2> DebugUiTestContext::Locate(ImGuiID id) {
    const ImGuiWindow* window = Diagnostics();
    std::optional<ImVec2> found;
    if (window && id != 0) {
        const ImVec2 start = window->Pos;
        const ImVec2 size = window->Size;
        // Two columns are probed, one just inside the left padding and one at half width: a window
        // at x 0, 400 wide with padding 8, is tried at x 18 and then 200.
        const float xs[] = {start.x + window->WindowPadding.x * 2.0f + 2.0f, start.x + size.x * 0.5f};
        for (float x : xs) {
            for (float y = start.y; y < start.y + size.y && !found; y += 2.0f) {
                Input().mouseX = x;
                Input().mouseY = y;
                Frame();
                if (ImGui::GetCurrentContext()->HoveredId == id)
                    found = ImVec2(x, y);
            }
            if (found)
                break;
        }
    }
    // The closing frame clears the hover, so Texts() then holds this frame and not the one that
    // found the widget.
    Input().mouseX = Input().mouseY = -1.0f;
    Frame();
    return found;
}

std::optional<ImVec2> DebugUiTestContext::LocateInRow(ImGuiID id, float y) {
    const ImGuiWindow* window = Diagnostics();
    std::optional<ImVec2> found;
    for (float x = window ? window->Pos.x : 0.0f; window && id != 0 && !found && x < window->Pos.x + window->Size.x;
         x += 2.0f) {
        Input().mouseX = x;
        Input().mouseY = y;
        Frame();
        if (ImGui::GetCurrentContext()->HoveredId == id)
            found = ImVec2(x, y);
    }
    Input().mouseX = Input().mouseY = -1.0f;
    Frame();
    return found;
}

std::optional<std::pair<ImGuiID, ImVec2>> DebugUiTestContext::FirstWidgetBelow(ImVec2 position) {
    const ImGuiWindow* window = Diagnostics();
    std::optional<std::pair<ImGuiID, ImVec2>> found;
    if (window) {
        ImGuiID above = 0;
        for (float y = position.y; y < window->Pos.y + window->Size.y && !found; y += 2.0f) {
            Input().mouseX = position.x;
            Input().mouseY = y;
            Frame();
            const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
            // The first probe notes what lies at the position itself, so that widget's remaining
            // rows are passed over. With A hovered from y 100 to 118 and B from 122, the answer is
            // B at 122.
            if (y == position.y)
                above = hovered;
            else if (hovered != 0 && hovered != above)
                found = std::make_pair(hovered, ImVec2(position.x, y));
        }
    }
    Input().mouseX = Input().mouseY = -1.0f;
    Frame();
    return found;
}

void DebugUiTestContext::Click(ImVec2 position) {
    Input().mouseX = position.x;
    Input().mouseY = position.y;
    // A click needs the button seen up, then down, then up with the mouse in place. The mouse
    // stays there afterwards.
    Input().leftDown = false;
    Frame();
    Input().leftDown = true;
    Frame();
    Input().leftDown = false;
    Frame();
}

} // namespace Karnwick::Testing
