// The text machinery's part of the frame's end. Quads of the UI frame name their images by pixel
// pointer until the renderer has drawn the frame, so pixels that text code replaces during a frame (an
// atlas rebuilt, a face dropped, a menu font replaced) are kept until EndTextFrame. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::UI {

// Called after each drawn frame: releases what the frame kept alive and the font sets' faces used least
// recently beyond eight per set.
void EndTextFrame();
// Keeps a replaced resource alive until the end of the frame.
void KeepUntilFrameEnd(std::shared_ptr<const void> resource);
// The same for a replaced atlas's texels, whose buffer is then kept for TakeAtlasBuffer (a few, so that
// rebuilding an atlas does not take fresh memory each time).
void RetireAtlas(std::vector<std::uint32_t>&& texels);
// A buffer of an atlas retired before (its contents undefined), else an empty one.
std::vector<std::uint32_t> TakeAtlasBuffer();
// How many resources wait for the end of the frame.
std::size_t ResourcesKeptForFrame();

// The next value of the one process-wide counter of atlas generations and content stamps: a face made
// anew (perhaps at the address of an earlier one) never repeats a value a renderer has cached.
std::uint64_t NextAtlasStamp();

} // namespace Engine::UI
