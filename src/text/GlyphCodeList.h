// The extra glyphs of the loaded menu font: up to 32 UTF-16 code units that the menu-text bytes 0x80 to
// 0x9F stand for (byte 0x80 + i is slot i). Empty until the menu localisation installs the third game's
// list; read and replaced on the main thread only.
#pragma once

#include "core/strings/GlyphCodeListLimit.h"

#include <cstdint>
#include <vector>

namespace Engine::Text {

// The current list, in font order (the menu font's atlas takes its slots from it).
const std::vector<std::uint16_t>& GlyphCodeList();
// Makes the first 32 codes of the list the current one.
void InstallGlyphCodeList(std::vector<std::uint16_t> codes);

// The character code a menu-text byte stands for: the slot's code unit for a byte of 0x80 or more whose
// slot exists, else the byte's own value.
std::uint32_t MenuTextByteCode(unsigned char byte);

// Keeps a copy of the current list and installs it again when it goes, unless Keep() was called.
class GlyphCodeListGuard {
public:
    GlyphCodeListGuard() : saved_(GlyphCodeList()) {}
    ~GlyphCodeListGuard() {
        if (!kept_)
            InstallGlyphCodeList(std::move(saved_));
    }
    GlyphCodeListGuard(const GlyphCodeListGuard&) = delete;
    GlyphCodeListGuard& operator=(const GlyphCodeListGuard&) = delete;

    // The list installed since stays; the copy is dropped.
    void Keep() {
        kept_ = true;
        saved_.clear();
    }

private:
    std::vector<std::uint16_t> saved_;
    bool kept_ = false;
};

} // namespace Engine::Text
