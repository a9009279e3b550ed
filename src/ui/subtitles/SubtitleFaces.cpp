/*
 * Chooses and owns the faces that subtitles and captured captions are drawn with. ReloadFont
 * clears the old state and then fills it again: the caption face comes from the configured font
 * file alone, while the subtitle face falls back through several sources. The shared FaceState is
 * what drawing and layout read afterwards, and the capture slot's redraw flag is kept in step with
 * the caption face. Font settings are looked up by the language's display name first and its plain
 * name second.
 */
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/subtitles/SubtitleFaceState.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "subtitles/Subtitles.h"
#include "text/ActionPlaceholders.h"
#include "text/TextLanguages.h"
#include "ui/faces/BitmapFace.h"
#include "ui/faces/FontSets.h"
#include "ui/faces/TrueTypeFace.h"
#include "ui/fonts/MenuFont.h"
#include "ui/gametext/CaptureSlots.h"

#include <filesystem>

namespace Engine::Subtitles {
namespace {

// The section name of the current text language: its display name when the settings have a section for
// it, else its name when that has one, else the display name; empty without a language.
std::string FontSectionName() {
    const Text::TextLanguage* language = Text::CurrentTextLanguage();
    if (!language)
        return {};
    if (Config::FindFontSettings(language->displayName))
        return language->displayName;
    if (Config::FindFontSettings(language->name))
        return language->name;
    return language->displayName;
}

// The second game's menu font as the subtitle face, kept only when it shows every character the
// subtitles use.
std::unique_ptr<UI::TextFace> MenuFontFace() {
    const Resource::Textures::Texture* font = Text::CurrentMenuFont();
    if (Core::CurrentGame() != 1 || !font)
        return nullptr;
    // The lambda holds its own copy of the settings, so the lookup does not depend on the
    // referenced object staying as it is.
    std::unique_ptr<UI::Bitmap> face =
        UI::Bitmap::Create(*font, Text::MenuFontGeneration(),
                           [settings = FontSettingsForLanguage()](std::uint32_t codePoint) {
                               return BitmapGlyphCode(settings, codePoint);
                           });
    if (!face)
        return nullptr;
    // Tab, line feed and space are exempt because layout uses them only to separate words. One
    // other character without a glyph rejects the whole font, so that a text is not drawn with
    // gaps.
    for (const std::uint32_t codePoint : SubtitleCodePoints())
        if (codePoint != '\t' && codePoint != '\n' && codePoint != ' ' && face->Glyph(codePoint).valid == 0)
            return nullptr;
    return face;
}

} // namespace

FaceState& Faces() {
    // Created on the first call and shared by all callers through the reference.
    static FaceState state;
    return state;
}

const Config::FontSettings& FontSettingsForLanguage() {
    const Text::TextLanguage* language = Text::CurrentTextLanguage();
    const Config::FontSettings* settings = nullptr;
    if (language) {
        settings = Config::FindFontSettings(language->displayName);
        if (!settings)
            settings = Config::FindFontSettings(language->name);
    }
    return settings ? *settings : Config::DefaultFontSettings();
}

std::optional<std::uint8_t> BitmapGlyphCode(const Config::FontSettings& settings, std::uint32_t codePoint) {
    // The search runs upwards, so if bytes 65 and 200 both map to the code point, 65 wins; a
    // placeholder byte is passed over and the search goes on.
    for (unsigned byte = 32; byte < 256; ++byte)
        if (settings.byteMap[byte] == codePoint && !Text::ActionForGlyphCode(static_cast<unsigned char>(byte)))
            return static_cast<std::uint8_t>(byte);
    return std::nullopt;
}

std::unique_ptr<UI::TextFace> LoadConfiguredFace(std::string_view language) {
    const Config::FontSettings* settings = Config::FindFontSettings(language);
    // No configured font is a normal case and stays silent; only a named file that cannot be found
    // is warned about.
    if (!settings || settings->subtitles.empty())
        return nullptr;
    const std::string name(language);
    const std::filesystem::path path = Config::FindFontFile(settings->subtitles, name);
    if (path.empty()) {
        Log::WarnFormatted2("subtitles: the %s font '%s' was not found", name.c_str(), settings->subtitles.c_str());
        return nullptr;
    }
    return UI::TrueType::Create(UI::BuildFontFileList(path.string()));
}

void DestroyFonts() {
    FaceState& state = Faces();
    state.subtitleFace.reset();
    state.captionFace.reset();
    state.captionSettings.reset();
    // The flag and the waiting texts go together with the caption face, so texts captured for the
    // old face are not drawn with the next one.
    Text::CaptureSlot& slot = Text::CaptureSlots()[Text::SubtitleCaptureSlot];
    slot.redraw = false;
    slot.texts.clear();
}

void ReloadFont() {
    DestroyFonts();
    FaceState& state = Faces();
    const std::string name = FontSectionName();
    // The settings are stored even when no caption face loads; AppendGlyphCodes reads them for the
    // code page.
    if (Core::CurrentGame() == 1) {
        state.captionFace = LoadConfiguredFace(name);
        state.captionSettings = FontSettingsForLanguage();
    }
    Text::CaptureSlots()[Text::SubtitleCaptureSlot].redraw = state.captionFace != nullptr;
    // Without a subtitle language the caption face set up above stays in use and only the subtitle
    // face remains empty.
    if (!SelectedSubtitleLanguage())
        return;
    // The sources are tried in order of preference, and a later one is only built when the earlier
    // ones gave nothing.
    state.subtitleFace = LoadConfiguredFace(name);
    if (!state.subtitleFace)
        state.subtitleFace = MenuFontFace();
    if (!state.subtitleFace)
        state.subtitleFace = UI::TrueType::Create(UI::BuildFontFileList(std::string()));
    if (!state.subtitleFace)
        Log::Warn("subtitles: no readable font among the system's fonts");
}

} // namespace Engine::Subtitles
