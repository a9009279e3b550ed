// The game options as the scripts read them: one option word.
//
//   bits 0-1    slow-motion camera frequency (0 to 3)
//   bit 2       free-look vertical axis inverted
//   bit 3       navigation horizontal axis inverted
//   bit 9       tutorials off
//   bit 10      blood off (Vorthane and Caldreth)
//   bit 11      subtitles off (Vorthane and Caldreth)
//   bits 16-19  effects volume x 15, bits 20-23 voices volume x 15, bits 24-27 music volume x 15
//
// Library ids: 16319 (and 16311 in the first game) read the word, 16320 applies it.
#pragma once

#include "ai/machine/Node.h"

#include <cstdint>

namespace Engine::AI::Natives {

// The option word from the current settings.
std::uint32_t OptionWord();

// Pushes the option word as an int.
Node* GetOptionFlags(Node* node);
// Takes its argument without using it; in Caldreth applies the configured volumes again.
Node* ApplyOptionFlags(Node* node);

} // namespace Engine::AI::Natives
