// The fields of a SessionSnapshot payload, shared by the frame decoder and encoder.
#pragma once

#include "multiplayer/RaceRecords.h"
#include "multiplayer/net/WireReader.h"
#include "multiplayer/net/WireWriter.h"

#include <cstdint>
#include <span>

namespace Engine::Multiplayer {

// Whether a slot's route fits the rules: rules.routeLength sections forming a route of the rules' course,
// or no section without a course.
bool IsSnapshotRoute(const RaceRules& rules, std::span<const std::uint8_t> route);

// Throw std::invalid_argument with the protocol's texts. The reader overwrites every field of `snapshot`,
// reusing its strings' and routes' storage.
void ReadSnapshot(WireReader& in, RaceSnapshot& snapshot);
void WriteSnapshot(WireWriter& out, const RaceSnapshot& snapshot);

} // namespace Engine::Multiplayer
