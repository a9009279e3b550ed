// A stand-in for the world-text glyph layout over the landed text visuals: while it lives, the glyph
// quads of a text visual are one quad per glyph of its glyph buffer (the glyph's rectangle in pixels,
// its font page from code bits 8-15, its colour at every corner, uvs 0..1; mode 1 marks a built-in image
// glyph, mode 2 a background quad). Every call is counted; the source installed before comes back at the end.
#pragma once

#include "ui/WorldTextBatches.h"

#include <cstddef>

namespace Karnwick::Testing {

class WorldTextDouble {
public:
    WorldTextDouble();
    ~WorldTextDouble();
    WorldTextDouble(const WorldTextDouble&) = delete;
    WorldTextDouble& operator=(const WorldTextDouble&) = delete;

    std::size_t layouts = 0; // glyph layouts asked for
    std::size_t quads = 0;   // quads handed out

private:
    Engine::Text::WorldTextQuadSource previous_;
};

} // namespace Karnwick::Testing
