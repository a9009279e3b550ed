// Banks of event graphs for the request scheduler's tests, fuzz program and benchmark: the event records
// as given, two silence items (0 s and 1 s) and a resident payload (switch case tables), with a project
// of the same format.
//
//   auto bank = EventGraphBank(1, {HoldSwitch(7, 1), KeyLevelNode(7, 0.0f)});
//   Scheduler scheduler(GraphProject(1), callbacks);
//   scheduler.StartRequest({bank, 0}, identity, {});
#pragma once

#include "audio/assets/Bank.h"
#include "audio/vusk/Event.h"
#include "audio/vusk/Project.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Karnwick::Testing {

std::shared_ptr<const Engine::Audio::Assets::Bank>
EventGraphBank(int format, std::vector<Engine::Audio::Vusk::Event> events,
               std::vector<std::uint8_t> payload = {});
// Format index, stop fade 0.5 s curve 1, fade-in 0.25 s curve 0, level fade 0 s; themes 3 and 4.
std::shared_ptr<const Engine::Audio::Vusk::Project> GraphProject(int format);

// A live switch on variable 0 whose default target is the event index: it keeps its request alive until
// the request is stopped.
Engine::Audio::Vusk::Event HoldSwitch(std::uint32_t eventId, std::int32_t target);
// A level node that sets the key level of the request's identity, at once.
Engine::Audio::Vusk::Event KeyLevelNode(std::uint32_t eventId, float level);
// A play node of the 0 s silence (item 0) or the 1 s silence (item 1).
Engine::Audio::Vusk::Event PlayNode(std::uint32_t eventId, std::uint32_t item);
// Switch case entries: (target event id, value).
std::vector<std::uint8_t> CaseTable(const std::vector<std::pair<std::uint32_t, std::int32_t>>& cases);

// The fuzz input of an event graph: a count byte, that many event records of the format, then the payload.
std::vector<std::uint8_t> EventGraphInput(int format, const std::vector<Engine::Audio::Vusk::Event>& events,
                                          std::span<const std::uint8_t> payload);
// The bank of such an input; records that do not decode are left out.
std::shared_ptr<const Engine::Audio::Assets::Bank> EventGraphFromInput(int format,
                                                                       std::span<const std::uint8_t> input);

} // namespace Karnwick::Testing
