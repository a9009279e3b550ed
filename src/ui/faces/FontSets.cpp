/*
 * Turns the font settings of the current text language into two ordered lists of font files and
 * makes faces from them per pixel size on request. ReloadFontSets clears the old sets, picks the
 * settings and fills the slots; FaceForSize creates a TrueType face later, the first time a size
 * is wanted. Both sets share one static state, which holds the settings, the generation and the
 * counter that dates each use of a face.
 */
#include "ui/faces/FontSets.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "text/TextLanguages.h"
#include "ui/faces/TrueTypeFace.h"
#include "ui/gametext/CaptureSlots.h"

#include <algorithm>
#include <optional>

namespace Engine::UI {
namespace {

constexpr int SmallestFaceSize = 6;
constexpr int LargestFaceSize = 256;

// The order matters: a face takes a character from the first file in its list that has it, so an
// earlier name wins over a later one.
constexpr std::string_view FallbackFonts[] = {"arial.ttf",
                                              "LiberationSans-Regular.ttf",
                                              "Roboto-Regular.ttf",
                                              "DejaVuSans.ttf",
                                              "NotoSans-Regular.ttf",
                                              "segoeui.ttf",
                                              "msyh.ttc",
                                              "YuGothM.ttc",
                                              "malgun.ttf",
                                              "Nirmala.ttf",
                                              "NotoSansCJK-Regular.ttc",
                                              "DroidSansFallback.ttf",
                                              "AppleSDGothicNeo.ttc",
                                              "Hiragino Sans GB.ttc",
                                              "NotoSansDevanagari-Regular.ttf"};

struct SetsState {
    std::array<std::unique_ptr<FontSet>, 2> sets;
    // A copy: the configuration may rebuild its map of font sections.
    std::optional<Config::FontSettings> settings;
    std::uint64_t generation = 0;
    // One counter for both sets, raised by each FaceForSize call, so no two uses carry the same
    // number.
    std::uint64_t uses = 0;
};

SetsState& State() {
    static SetsState state;
    return state;
}

} // namespace

FontSet::FontSet(std::vector<std::string> paths) : paths_(std::move(paths)) {}

TextFace* FontSet::FaceForSize(int pixels) {
    // Clamping comes before the lookup, so requests for 300 and 256 pixels share one entry.
    const int size = std::clamp(pixels, SmallestFaceSize, LargestFaceSize);
    Entry& entry = faces_[size];
    entry.lastUse = ++State().uses;
    // A failed creation leaves the entry in place with a null face, which is why the next request
    // tries again.
    if (!entry.face) {
        std::unique_ptr<TrueType> face = TrueType::Create(paths_);
        if (face)
            face->SetPixelHeight(size);
        entry.face = std::move(face);
    }
    return entry.face.get();
}

// Each pass erases the entry with the smallest use number: with ten sizes and a keep of 8, the two
// oldest go. Pointers from FaceForSize to those faces dangle afterwards. Entries without a face
// count too.
void FontSet::KeepRecentFaces(std::size_t keep) {
    while (faces_.size() > keep) {
        const auto oldest = std::min_element(faces_.begin(), faces_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        faces_.erase(oldest);
    }
}

std::array<std::unique_ptr<FontSet>, 2>& FontSets() {
    return State().sets;
}

std::uint64_t FontSetGeneration() {
    return State().generation;
}

const Config::FontSettings* CurrentFontSettings() {
    const std::optional<Config::FontSettings>& settings = State().settings;
    return settings ? &*settings : nullptr;
}

std::span<const std::string_view> SystemFallbackFonts() {
    return FallbackFonts;
}

// The position of a path here becomes the font index in the glyphs of a face built from the list.
// Fonts that are not found take no position.
std::vector<std::string> BuildFontFileList(const std::string& preferred) {
    std::vector<std::string> paths;
    if (!preferred.empty())
        paths.push_back(preferred);
    for (const std::string_view name : FallbackFonts) {
        const std::filesystem::path path = Config::FindSystemFontFile(name);
        if (!path.empty())
            paths.push_back(path.string());
    }
    return paths;
}

// Clearing comes first, so a slot that is skipped below stays null instead of keeping the set of
// the previous language. The generation rises twice per call, once in ClearFontSets and once at
// the end.
void ReloadFontSets() {
    ClearFontSets();
    SetsState& state = State();
    const Text::TextLanguage* language = Text::CurrentTextLanguage();
    // The native name (a pack's folder name) names the section and the folder under "Languages".
    const std::string nativeName = language ? language->displayName : std::string();
    const Config::FontSettings* settings = nullptr;
    if (language) {
        // The display name is tried before the plain name; without a language both lookups are
        // skipped and the defaults apply.
        settings = Config::FindFontSettings(language->displayName);
        if (!settings)
            settings = Config::FindFontSettings(language->name);
    }
    state.settings = settings ? *settings : Config::DefaultFontSettings();

    // The entries refer to strings inside the stored settings, so those must be assigned before
    // this point and left alone until the loop ends.
    const struct {
        const std::string& file;
        const char* role;
    } roles[2] = {{state.settings->menu, "menu"}, {state.settings->tutorial, "tutorial"}};
    for (std::size_t slot = 0; slot < 2; ++slot) {
        if (roles[slot].file.empty())
            continue;
        const std::filesystem::path path = Config::FindFontFile(roles[slot].file, nativeName);
        if (path.empty()) {
            Log::WarnFormatted2("ui: the %s font '%s' was not found", nativeName.c_str(),
                                roles[slot].file.c_str());
            continue;
        }
        // Only paths are stored here; the fonts are loaded when FaceForSize first makes a face.
        state.sets[slot] = std::make_unique<FontSet>(BuildFontFileList(path.string()));
    }

    Text::CaptureSlot& tutorial = Text::CaptureSlots()[Text::TutorialCaptureSlot];
    // Has to follow the loop, since it depends on whether the tutorial slot was filled.
    tutorial.redraw = Core::CurrentGame() != 2 && state.sets[TutorialFontSet] != nullptr;
    tutorial.texts.clear();
    ++state.generation;
}

// Destroying the sets destroys their faces, so each pointer from FaceForSize is invalid after
// this.
void ClearFontSets() {
    SetsState& state = State();
    state.sets[MenuFontSet].reset();
    state.sets[TutorialFontSet].reset();
    state.settings.reset();
    Text::CaptureSlots()[Text::TutorialCaptureSlot] = {};
    ++state.generation;
}

} // namespace Engine::UI
