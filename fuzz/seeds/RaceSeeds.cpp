// Seeds of the race wire frames: one frame of each message type, snapshots of the lobby and of a race,
// every command kind, relayed frames both ways, and a few refused frames.
#include "seeds/SeedWriter.h"
#include "support/RaceFrameWriter.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;
namespace mp = Engine::Multiplayer;

namespace {

void MessageSeeds(SeedWriter& out) {
    const std::vector<mp::Message> messages = SampleRaceMessages();
    for (std::size_t i = 0; i < messages.size(); ++i)
        out.AddWhole("race_frame", "type-" + std::to_string(i + 1), RaceFrameBytes(messages[i]));
    mp::SessionSnapshot lobby;
    lobby.raceId = 1;
    lobby.players[0] = {"Ann", true, 2, 1, "dv-sprint-3", false, false, false, 0, 0, 0};
    out.AddWhole("race_frame", "lobby-snapshot", RaceFrameBytes(lobby));
    mp::SessionSnapshot finished = MarathonSnapshot();
    finished.phase = mp::RacePhase::Finished;
    finished.winner = 2;
    finished.endReason = mp::RaceEndReason::Finished;
    finished.players[1].finished = true;
    finished.players[1].checkpoint = 4;
    finished.players[1].finishTimeMs = 612345;
    out.AddWhole("race_frame", "finished-snapshot", RaceFrameBytes(finished));
    for (std::uint8_t kind = 0; kind <= 6; ++kind) {
        mp::ClientCommand command;
        command.kind = static_cast<mp::CommandKind>(kind);
        command.raceId = 3;
        command.courseId = kind == 0 ? "dv-marathon-2" : "";
        command.checkpoint = kind == 2 ? 1 : 0;
        command.sectionProgress = kind == 2 ? 90 : 0;
        command.trapId = kind == 3 ? 17 : 0;
        command.eventId = kind == 4 ? 2 : 0;
        out.AddWhole("race_frame", "command-" + std::to_string(kind), RaceFrameBytes(command));
    }
}

void RelaySeeds(SeedWriter& out) {
    const mp::Message inner[] = {mp::Hello{"Ann", "dv-multiplayer", 2}, MarathonSnapshot(),
                                 mp::TrapDelivery{3, 1, 17, 0, 1}, mp::RoomCreate{}};
    const char* names[] = {"relay-hello", "relay-snapshot", "relay-trap", "relay-room-create"};
    for (std::size_t i = 0; i < std::size(inner); ++i)
        out.AddWhole("race_frame", names[i], RaceFrameBytes(mp::RelayData{7, RaceFrameBytes(inner[i])}));
}

void RefusedSeeds(SeedWriter& out) {
    out.AddWhole("race_frame", "version-6", RaceFrameWriter(8).U64(1).Version(6).Frame());
    out.AddWhole("race_frame", "length-mismatch", RaceFrameWriter(8).U64(1).AnnouncedLength(7).Frame());
    out.AddWhole("race_frame", "truncated-string",
                 RaceFrameWriter(7).Bool(false).U8(5).Bytes("abcd").Frame());
    out.AddWhole("race_frame", "lower-case-code", RaceFrameWriter(12).String("ab3de").Frame());
}

} // namespace

void WriteRaceSeeds(SeedWriter& out) {
    MessageSeeds(out);
    RelaySeeds(out);
    RefusedSeeds(out);
}

} // namespace Karnwick::Fuzz
