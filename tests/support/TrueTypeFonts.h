// TrueType fonts for the text face tests: DejaVuSans and DejaVuSansMono of the system (Debian's
// fonts-dejavu-core), a font collection joined from plain font files, and a system font folder of the
// test's own.
//
//   const std::vector<std::uint8_t> sans = ReadFontFile(DejaVuSansPath());
//   const std::vector<std::uint8_t> both = FontCollection({sans, ReadFontFile(DejaVuSansMonoPath())});
#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Karnwick::Testing {

std::filesystem::path DejaVuSansPath();
std::filesystem::path DejaVuSansMonoPath();
// The whole file; fails the test (and gives nothing) when it cannot be read.
std::vector<std::uint8_t> ReadFontFile(const std::filesystem::path& path);

// A small TrueType font (1000 units to the em, ascent 800, descent -200) whose "A" to "E" are glyphs 1 to 5:
// a square, a triangle, the square scaled by a component, a square with a square hole, and a curved
// shape of off-curve points; "A" before "B" is kerned by -50 units, through a kern table or, with
// `positioning`, through a GPOS pair adjustment.
std::vector<std::uint8_t> SmallTrueTypeFont(bool positioning = false);

// A "ttcf" collection (version 1.0) of the fonts in order, each font's table offsets rebased to where it
// lies in the collection.
std::vector<std::uint8_t> FontCollection(std::span<const std::vector<std::uint8_t>> fonts);

// While it lives, XDG_DATA_HOME names a temporary folder whose "fonts" holds DejaVuSans.ttf, and the
// system font index is rebuilt (again at the end).
class SystemFontFolder {
public:
    SystemFontFolder();
    ~SystemFontFolder();
    SystemFontFolder(const SystemFontFolder&) = delete;
    SystemFontFolder& operator=(const SystemFontFolder&) = delete;

    // The folder's "fonts".
    std::filesystem::path Fonts() const { return folder_.Path() / "fonts"; }

private:
    TempFolder folder_{false};
    ScopedEnvironment data_;
};

} // namespace Karnwick::Testing
