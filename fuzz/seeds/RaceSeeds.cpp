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
    // Names count from 1 by position in the sample list, so putting a sample in the middle renames
    // the seeds after it.
    for (std::size_t i = 0; i < messages.size(); ++i)
        out.AddWhole("race_frame", "type-" + std::to_string(i + 1), RaceFrameBytes(messages[i]));
    mp::SessionSnapshot lobby;
    lobby.raceId = 1;
    lobby.players[0] = {"Ann", true, 2, 1, "dv-sprint-3", false, false, false, 0, 0, 0};
    out.AddWhole("race_frame", "lobby-snapshot", RaceFrameBytes(lobby));
    // Starts from the marathon snapshot and overwrites the outcome and player slot 1; all else
    // stays as in the running race.
    mp::SessionSnapshot finished = MarathonSnapshot();
    finished.phase = mp::RacePhase::Finished;
    finished.winner = 2;
    finished.endReason = mp::RaceEndReason::Finished;
    finished.players[1].finished = true;
    finished.players[1].checkpoint = 4;
    finished.players[1].finishTimeMs = 612345;
    out.AddWhole("race_frame", "finished-snapshot", RaceFrameBytes(finished));
    // Each kind fills just the fields tied to it below and leaves the others empty or zero. Kind
    // 2, for instance, carries checkpoint 1 and progress 90, while kinds 1, 5 and 6 carry the race
    // id alone.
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
    // The names below are matched to these messages by index, so both lists must keep the same
    // order and length.
    const mp::Message inner[] = {mp::Hello{"Ann", "dv-multiplayer", 2}, MarathonSnapshot(),
                                 mp::TrapDelivery{3, 1, 17, 0, 1}, mp::RoomCreate{}};
    const char* names[] = {"relay-hello", "relay-snapshot", "relay-trap", "relay-room-create"};
    // The inner message is encoded as a complete frame first, and those bytes become the payload
    // of the outer relay frame.
    for (std::size_t i = 0; i < std::size(inner); ++i)
        out.AddWhole("race_frame", names[i], RaceFrameBytes(mp::RelayData{7, RaceFrameBytes(inner[i])}));
}

void RefusedSeeds(SeedWriter& out) {
    out.AddWhole("race_frame", "version-6", RaceFrameWriter(8).U64(1).Version(6).Frame());
    out.AddWhole("race_frame", "length-mismatch", RaceFrameWriter(8).U64(1).AnnouncedLength(7).Frame());
    // The length byte says 5 but four characters follow, so the string runs past the end of the
    // frame.
    out.AddWhole("race_frame", "truncated-string",
                 RaceFrameWriter(7).Bool(false).U8(5).Bytes("abcd").Frame());
    out.AddWhole("race_frame", "lower-case-code", RaceFrameWriter(12).String("ab3de").Frame());
}

// Streams for the framing: four read sizes (1 + byte * 4095 / 255) and frames back to back; the choice
// byte is the pump's message maximum less one.
void StreamSeeds(SeedWriter& out) {
    // Sample frames are joined with nothing between them, so a reader must find each boundary from
    // the frames themselves.
    std::vector<std::uint8_t> frames;
    for (const mp::Message& message : SampleRaceMessages()) {
        const std::vector<std::uint8_t> frame = RaceFrameBytes(message);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    // The sizes come by value, so the body is appended to a private copy and the four size bytes
    // stay in front.
    auto stream = [&](std::vector<std::uint8_t> sizes, const std::vector<std::uint8_t>& body) {
        sizes.insert(sizes.end(), body.begin(), body.end());
        return sizes;
    };
    // Byte 255 means reads of 1 + 255 * 4095 / 255 = 4096 bytes, and choice 63 allows 64 messages
    // a pump.
    out.Add("race_stream", "whole-reads", stream({255, 255, 255, 255}, frames), 63);
    // Byte 0 means reads of a single byte, the smallest the formula can give.
    out.Add("race_stream", "byte-reads-one-a-pump", stream({0, 0, 0, 0}, frames), 0);
    // The read sizes come to 49, 643, 17 and 3212 bytes, with at most three messages a pump.
    out.Add("race_stream", "mixed-reads", stream({3, 40, 1, 200}, frames), 2);
    std::vector<std::uint8_t> heartbeats;
    // Values run past 255, so the later ones need more than one byte. At 32 messages a pump, 300
    // frames take at least ten pumps.
    for (std::uint64_t value = 0; value < 300; ++value) {
        const std::vector<std::uint8_t> frame = RaceFrameBytes(mp::Heartbeat{value});
        heartbeats.insert(heartbeats.end(), frame.begin(), frame.end());
    }
    out.Add("race_stream", "heartbeats", stream({255, 255, 128, 7}, heartbeats), 31);
    std::vector<std::uint8_t> bad = frames;
    const std::vector<std::uint8_t> version6 = RaceFrameWriter(8).U64(1).Version(6).Frame();
    // The offset counts bytes, not frames, so the samples must total at least 40 bytes, and the
    // spot moves relative to the frames if an early sample changes size.
    bad.insert(bad.begin() + 40, version6.begin(), version6.end());
    out.Add("race_stream", "bad-frame-inside", stream({10, 20, 30, 40}, bad), 5);
    // Dropping three bytes leaves the last frame incomplete while the stream before it is
    // unchanged.
    std::vector<std::uint8_t> cut(frames.begin(), frames.end() - 3);
    out.Add("race_stream", "cut-short", stream({255, 1, 255, 1}, cut), 63);
}

} // namespace

void WriteRaceSeeds(SeedWriter& out) {
    MessageSeeds(out);
    RelaySeeds(out);
    RefusedSeeds(out);
    StreamSeeds(out);
}

} // namespace Karnwick::Fuzz
