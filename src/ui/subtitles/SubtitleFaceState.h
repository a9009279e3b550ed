// The subtitle faces between two reloads (main thread only).
#pragma once

#include "core/config/FontSettings.h"
#include "ui/faces/TextFace.h"

#include <memory>
#include <optional>

namespace Engine::Subtitles {

struct FaceState {
    std::unique_ptr<UI::TextFace> subtitleFace;
    // Second game only: the face of the captured caption texts and the settings whose code page turns
    // their menu codes into code points.
    std::unique_ptr<UI::TextFace> captionFace;
    std::optional<Config::FontSettings> captionSettings;
};

FaceState& Faces();

} // namespace Engine::Subtitles
