// Track and script-flow natives: the functions of an instance's five tracks (test, set, clear, read,
// switch), running a function at once, the two reference objects, the selection reset, the game time and
// the results of save and load requests.
//
//   6019 is track function    6020 run function          6021 set track function   6022 clear track
//   6023 set running track    6024 clear running track   6025 switch running track 6026 track function
//   6027 running function     6035 running track         6031 set reference object 6032 reference object
//   6036 clear reference      6509 save result           7101 game time            4105 clear selection
//
// A track outside 0-4, a reference slot outside 0-1, a result index outside 0-3 or a missing instance
// changes nothing and gives 0 where a value is due. A function key that names no loaded code, and a
// running function without a key, end the program with a fatal line.
#pragma once

#include "ai/machine/Node.h"

#include <cstdint>

namespace Engine::AI {
struct CodeBlock;
}

namespace Engine::AI::Natives {

// The key of a track's code: 0 for none; fatal when the code has no key or there is no loader.
std::uint32_t KeyOfTrackFunction(const CodeBlock* code);

Node* RunFunction(Node* node);
Node* SwitchCurrentTrackFunction(Node* node);

} // namespace Engine::AI::Natives
