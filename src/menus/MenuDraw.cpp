/*
 * Draws the menu side of a frame from back to front: the race display, the captured tutorial texts
 * and the subtitles first, then the popup or page on top, and last the pointer. With neither popup
 * nor page open, the race timer takes their place. One DrawContext maps the canvas into the
 * window; the page gets a copy of it whose opacity follows the controller's fade.
 */
#include "menus/MenuDraw.h"

#include "core/AppState.h"
#include "menus/Canvas.h"
#include "menus/ControllerSteps.h"
#include "menus/Menus.h"
#include "profiles/RaceRecords.h"
#include "menus/ScriptMenus.h"
#include "multiplayer/Race.h"
#include "ui/backdrop/TextBackdrop.h"
#include "ui/gametext/TutorialTexts.h"
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/text/DrawText.h"
#include "ui/text/TextStyle.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Texture.h"
#include "ui/widgets/TreeWalks.h"

namespace Engine::Menu {
namespace {

// The pointer: 35 x 35 units of the 640 x 480 canvas.
constexpr float PointerWidth = 0.0546875f;
// 35 / 480 = 0.07291666: sizes are fractions of the canvas, so equal lengths in units give
// different fractions across and down.
constexpr float PointerHeight = 0.07291666f;

UI::ImageSource PointerImage() {
    switch (Core::CurrentGame()) {
    case 0:
        return {3, 1};
    case 1:
        return {0x0E002EB9, 0};
    default:
        return {0x68011C73, 0};
    }
}

void DrawPointer(const UI::DrawContext& context, UI::Point pointer) {
    // One widget serves each frame; image, rectangle and colour are set again on each call, so a
    // change of game or position takes effect at once.
    static UI::Texture widget;
    widget.image = PointerImage();
    widget.rect = {pointer.x, pointer.y, PointerWidth, PointerHeight};
    widget.colour = 0xFFFFFFFFu;
    UI::DrawContext full = context;
    full.opacity = 1.0f;
    widget.Draw(full);
}

// The Chariot Races timer: shown while a race runs with its timer counting, outside page changes and
// loads; red-orange in the hard mode, else the game's text colour.
void DrawRaceTimer(const UI::DrawContext& context) {
    const Profiles::ChariotRaceSession& race = Profiles::RaceSession();
    if (race.state != 1 || !race.counting || Controller().state != TransitionState::Idle ||
        Core::App().loadingActive)
        return;
    UI::TextStyle style;
    style.size = 0.0375f;
    style.alignment = 1;
    style.shadow = 1;
    style.shadowDx = 2.0f;
    style.shadowDy = 2.0f;
    style.shadowColour = 0xFF000000u;
    style.colour = race.variant == 1 ? 0xFFFF8470u : Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
    // The race counts in microseconds and the formatter gets milliseconds: 83456789 becomes 83456,
    // and the rest is cut off.
    UI::DrawText(context, Profiles::FormatRaceTime(race.elapsedMicros / 1000), {0.5f, 0.05f}, style, 0.0f);
}

// The race display of a running race, over the game: not while a load runs, an overlay shows or a script
// request waits, and only with no page or the tutorial page open.
void DrawRaceDisplay(const ControllerState& c, const UI::DrawContext& context) {
    const Multiplayer::RaceHooks* hooks = Multiplayer::ActiveRaceHooks();
    if (!hooks || !hooks->hud || Core::App().loadingActive || c.overlay || ScriptRequests().pending ||
        (c.page && c.currentId != TutorialId))
        return;
    hooks->hud(context);
}

struct BackdropPass {
    UI::Page* page;
    UI::DrawContext context;
};

} // namespace

void PageDrawCallback(UI::Page& page, const UI::DrawContext& context) {
    page.Draw(context);
}

void Draw(Render::UIFrame& frame) {
    const ControllerState& c = Controller();
    if (!c.menuLoader || frame.width == 0 || frame.height == 0)
        return;
    const float width = static_cast<float>(frame.width);
    const float height = static_cast<float>(frame.height);
    const CanvasViewport viewport = ComputeCanvasViewport(width, height);
    UI::DrawContext context{&frame, c.menuLoader, ViewportRect(viewport), 1.0f};

    DrawRaceDisplay(c, context);
    UI::DrawCapturedTutorialTexts(frame);
    Subtitles::Draw(frame);

    UI::Page* target = TargetPage();
    if (!target) {
        DrawRaceTimer(context);
        return;
    }
    UI::DrawContext page = context;
    page.opacity = 1.0f * c.fade;
    if (target->DrawsWithBackdrop()) {
        // The lambda holds this local by reference, so the pass has to be drawn before the block
        // ends. Only the frame is exchanged for the scratch frame; viewport and fade stay as they
        // were.
        BackdropPass pass{target, page};
        UI::DrawOverBackdrop(frame, [&pass](Render::UIFrame& scratch) {
            UI::DrawContext inner = pass.context;
            inner.frame = &scratch;
            PageDrawCallback(*pass.page, inner);
        });
    } else {
        target->Draw(page);
    }
    if (c.fade > 0.0f && target->ShowsPointer() && c.pointerVisible && c.mouseInUse) {
        // Undoes the canvas placement: window pixels become a fraction of the window, then of the
        // canvas. At width 1600 with offsetX 0.125 and scaleX 0.75, pointerX 800 gives (0.5 -
        // 0.125) / 0.75 = 0.5, the middle.
        const float x = (c.pointerX / width - viewport.offsetX) / viewport.scaleX;
        const float y = (c.pointerY / height - viewport.offsetY) / viewport.scaleY;
        DrawPointer(context, {x, y});
    }
}

} // namespace Engine::Menu
