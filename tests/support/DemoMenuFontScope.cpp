/*
 * Sets up the resource state around a temporary archive that holds just the demo's menu pack,
 * selects the menu font from it and undoes all of that when the scope ends. A separate check scans
 * a drawn picture for the loading word and compares its place, width and colour with values worked
 * out from the font's cell size. The check reads nothing from the scope, so the caller keeps the
 * scope alive while drawing.
 */
#include "support/DemoMenuFontScope.h"

#include "archive/MainArchive.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureDecoder.h"
#include "resources/textures/TextureStore.h"
#include "support/DemoFolder.h"
#include "support/ResourceState.h"
#include "ui/TextFrame.h"
#include "ui/fonts/MenuFont.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Karnwick::Testing {

namespace tx = Engine::Resource::Textures;

DemoMenuFontScope::DemoMenuFontScope() {
    ResetResourceState(DemoGame);
    tx::InstallStore(std::make_unique<tx::Store>());
    tx::ResetRegistry();
    MainArchiveWriter archive;
    archive.Pack(DemoMenuPackKey, DemoMenuPack());
    archive.Write(folder_.Path(), DemoGame);
    // A failed mount leaves installed false and loader_ null; the destructor still runs and copes
    // with both.
    if (!vur::Archive::MountMainArchive())
        return;
    loader_ = std::make_unique<Engine::Resource::GameResourceLoader>(vur::Archive::MainArchive().get());
    loader_->OpenPack(DemoMenuPackKey);
    installed = Engine::Text::SelectMenuFont(*loader_);
    loader_->EndLoad();
}

// The fonts are released while the loader and the texture store still exist. folder_ goes last,
// after this body, because it is declared before loader_.
DemoMenuFontScope::~DemoMenuFontScope() {
    Engine::Text::ReleaseMenuFonts();
    Engine::UI::EndTextFrame();
    loader_.reset();
    tx::InstallStore(nullptr);
    tx::ResetRegistry();
    tx::ClearDecodesInProgress();
    ResetResourceState();
}

void ExpectLoadingWord(std::uint32_t width, std::uint32_t height,
                       const std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)>& pixel) {
    // This is 1 for a 4:3 picture and 0.75 for 16:9, where the same word takes a smaller share of
    // the width.
    const float aspect = static_cast<float>(height) * 4.0f / 3.0f / static_cast<float>(width);
    const float advance = 12.0f / 128.0f * (0.033333335f / 0.05f) * aspect;
    const float boxTop = (0.89375f + 0.033333335f * 0.16666669f) * static_cast<float>(height);
    std::uint32_t lit = 0, left = width, right = 0, top = height;
    std::uint32_t brightest = 0;
    const auto sum = [](std::uint32_t p) { return (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF); };
    // At height 480 the scan stops before row 450, which keeps the bar out. Any pixel that isn't
    // black counts as the word, so the background has to be black.
    for (std::uint32_t y = 0; y < height * 15 / 16; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            if (const std::uint32_t p = pixel(x, y) & 0xFFFFFFu; p != 0) {
                ++lit;
                if (sum(p) > sum(brightest))
                    brightest = p;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
            }
    // Stops here when nothing was lit, since right - left would wrap below zero. It ends only this
    // function, not the calling test.
    ASSERT_GT(lit, 20u) << "the word's pixels";
    const float centre = (static_cast<float>(left) + static_cast<float>(right)) * 0.5f / static_cast<float>(width);
    EXPECT_NEAR(centre, 0.5f, 0.02f) << left << ".." << right;
    const float span = static_cast<float>(right - left) / static_cast<float>(width);
    // At 4:3 the seven advances make 0.4375, so the ink may span 0.35 to 0.4475 of the width.
    EXPECT_LE(span, 7.0f * advance + 0.01f);
    EXPECT_GE(span, 7.0f * advance * 0.8f);
    EXPECT_GE(static_cast<float>(top), boxTop - 1.0f) << "nothing above the glyph boxes";
    EXPECT_LE(static_cast<float>(top), boxTop + 0.04f * static_cast<float>(height));
    // The font's texels are white: the word's full pixels are the second game's text colour 0xEBEBEB
    // (the first game's would be 0xBCA07A).
    for (const int shift : {16, 8, 0})
        EXPECT_NEAR(static_cast<int>(brightest >> shift & 0xFF), 0xEB, 6) << std::hex << brightest;
}

} // namespace Karnwick::Testing
