// The TrueType font sets of the text language: slot 0 the menu set, slot 1 the tutorial set, each the
// configured font file followed by the system fonts that fill in missing characters, with faces made on
// demand per pixel size. ReloadFontSets builds them from the "[fonts.<language>]" settings each time the
// menus have loaded their resources; ClearFontSets is the teardown's. Main thread only.
#pragma once

#include "core/config/FontSettings.h"
#include "ui/faces/TextFace.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::UI {

class FontSet {
public:
    explicit FontSet(std::vector<std::string> paths);

    // The face of a pixel height clamped to 6..256, made on its first request (a size whose face could
    // not be made is tried again by the next request); none when no file of the set loads. A face stays
    // valid until the end of the frame (EndTextFrame keeps the eight used last).
    TextFace* FaceForSize(int pixels);
    const std::vector<std::string>& Paths() const { return paths_; }
    // The sizes that have an entry now.
    std::size_t FaceCount() const { return faces_.size(); }
    // Drops the faces used least recently beyond the newest `keep`.
    void KeepRecentFaces(std::size_t keep);

private:
    struct Entry {
        std::unique_ptr<TextFace> face;
        std::uint64_t lastUse = 0;
    };
    std::vector<std::string> paths_;
    std::map<int, Entry> faces_;
};

inline constexpr std::size_t MenuFontSet = 0;
inline constexpr std::size_t TutorialFontSet = 1;
// Faces a set keeps past the end of a frame.
inline constexpr std::size_t FacesKeptPerSet = 8;

std::array<std::unique_ptr<FontSet>, 2>& FontSets();
// Raised whenever the sets are cleared or rebuilt; cached text layouts compare it.
std::uint64_t FontSetGeneration();
// The font settings in force (null: none, the defaults apply).
const Config::FontSettings* CurrentFontSettings();

// The 15 system fonts that follow a set's own file, in order.
std::span<const std::string_view> SystemFallbackFonts();
// The preferred path (when not empty), then the path of each system fallback font found, duplicates kept.
std::vector<std::string> BuildFontFileList(const std::string& preferred);

// Rebuilds both sets for the current text language; a configured file that is not found logs
// "ui: the %s font '%s' was not found" and leaves its slot empty.
void ReloadFontSets();
// Destroys both sets, forgets the font settings, clears capture slot 1 and raises the generation.
void ClearFontSets();

} // namespace Engine::UI
