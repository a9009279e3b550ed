/*
 * Turns race messages into the bytes of network frames. Fields are appended to a payload in call
 * order, high byte first, and Frame() puts the header in front only at the end, so header values
 * may be set at any time before it. RaceFrameFields picks the type number and the fields from the
 * message's place in the variant, and RaceFrameBytes does both steps at once. The sample functions
 * supply messages to encode.
 */
#include "support/RaceFrameWriter.h"

#include <variant>

namespace Karnwick::Testing {

namespace mp = Engine::Multiplayer;

namespace {

// Writes the lowest `bytes` bytes of the value: 0x0102 in two bytes gives 01 at shift 8, then 02
// at shift 0. The shift is signed so that the loop can end below zero.
void StoreBig(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The order of the calls is the layout of the frame, so moving one changes the bytes of everything
// after it.
void SnapshotFields(RaceFrameWriter& w, const mp::SessionSnapshot& s) {
    w.String(s.rules.courseId)
        .U32(s.rules.contentRevision)
        .U16(s.rules.routeLength)
        .U16(s.rules.sectionSteps)
        .U32(s.rules.countdownMs)
        .U32(s.rules.loadingTimeoutMs)
        .U32(s.rules.raceTimeLimitMs);
    // Neither route carries a length of its own. The routeLength written above is the only size
    // given, so both routes need that many entries.
    w.Bytes(s.routes[0]).Bytes(s.routes[1]);
    w.U32(s.raceId)
        .U8(static_cast<std::uint8_t>(s.phase))
        .U8(s.winner)
        .U8(static_cast<std::uint8_t>(s.endReason))
        .U64(s.serverTimeMs)
        .U64(s.countdownEndMs)
        .U64(s.raceStartMs);
    for (const mp::PlayerRecord& p : s.players) {
        w.Bool(p.present);
        // An empty slot is its flag alone, so the position of the second player depends on the
        // first one's flag.
        if (!p.present)
            continue;
        w.String(p.name).U32(p.wins).U32(p.losses).String(p.selectedCourse);
        w.Bool(p.loaded).Bool(p.finished).Bool(p.forfeited);
        w.U16(p.checkpoint).U16(p.sectionProgress).U64(p.finishTimeMs);
    }
}

void CommandFields(RaceFrameWriter& w, const mp::ClientCommand& c) {
    w.U8(static_cast<std::uint8_t>(c.kind)).U32(c.raceId);
    // Kind and race id lead every command; a kind without a case here ends after them.
    switch (static_cast<int>(c.kind)) {
    case 0:
        w.String(c.courseId);
        break;
    case 2:
        w.U16(c.checkpoint).U16(c.sectionProgress);
        break;
    case 3:
        w.U32(c.trapId);
        break;
    case 4:
        w.U32(c.eventId);
        break;
    default:
        break;
    }
}

} // namespace

RaceFrameWriter& RaceFrameWriter::U8(std::uint8_t value) {
    payload_.push_back(value);
    return *this;
}
RaceFrameWriter& RaceFrameWriter::U16(std::uint16_t value) {
    StoreBig(payload_, value, 2);
    return *this;
}
RaceFrameWriter& RaceFrameWriter::U32(std::uint32_t value) {
    StoreBig(payload_, value, 4);
    return *this;
}
RaceFrameWriter& RaceFrameWriter::U64(std::uint64_t value) {
    StoreBig(payload_, value, 8);
    return *this;
}
// One length byte, then the text without a terminator, so a text may have at most 255 bytes. Bytes
// count, not characters: an accented letter in UTF-8 takes two.
RaceFrameWriter& RaceFrameWriter::String(std::string_view text) {
    return U8(static_cast<std::uint8_t>(text.size())).Bytes(text);
}
// No length is written: the reader must know the size from another field or from the end of the
// frame.
RaceFrameWriter& RaceFrameWriter::Bytes(std::span<const std::uint8_t> bytes) {
    payload_.insert(payload_.end(), bytes.begin(), bytes.end());
    return *this;
}
RaceFrameWriter& RaceFrameWriter::Bytes(std::string_view bytes) {
    payload_.insert(payload_.end(), bytes.begin(), bytes.end());
    return *this;
}
RaceFrameWriter& RaceFrameWriter::Magic(std::uint32_t magic) {
    magic_ = magic;
    return *this;
}
RaceFrameWriter& RaceFrameWriter::Version(std::uint16_t version) {
    version_ = version;
    return *this;
}
RaceFrameWriter& RaceFrameWriter::Type(std::uint16_t type) {
    type_ = type;
    return *this;
}
// Changes the header's length field only; the payload stays as it is.
RaceFrameWriter& RaceFrameWriter::AnnouncedLength(std::uint32_t length) {
    announced_ = length;
    return *this;
}
// The extra bytes join the payload at the point of the call, so they count in the computed length
// and fields added later follow them.
RaceFrameWriter& RaceFrameWriter::Trailing(std::size_t count, std::uint8_t value) {
    payload_.insert(payload_.end(), count, value);
    return *this;
}
// The size counts from the frame's first byte, header included.
RaceFrameWriter& RaceFrameWriter::TruncateAt(std::size_t size) {
    truncateAt_ = size;
    return *this;
}

// Builds a new frame from the stored fields and leaves the writer unchanged, so it can be called
// again after more fields are added. The header takes 4 + 2 + 2 + 4 = 12 bytes; a heartbeat with
// its 8-byte value makes a frame of 20.
std::vector<std::uint8_t> RaceFrameWriter::Frame() const {
    std::vector<std::uint8_t> frame;
    StoreBig(frame, magic_, 4);
    StoreBig(frame, version_, 2);
    StoreBig(frame, type_, 2);
    // The length covers the payload without the header: 8 for that heartbeat. An announced length
    // replaces it, even when it is zero.
    StoreBig(frame, announced_.value_or(static_cast<std::uint32_t>(payload_.size())), 4);
    frame.insert(frame.end(), payload_.begin(), payload_.end());
    // The cut comes after the length is written, so a shortened frame still announces its full
    // payload. A size beyond the end changes nothing, as the frame is never padded.
    if (truncateAt_ && *truncateAt_ < frame.size())
        frame.resize(*truncateAt_);
    return frame;
}

// Returns the writer rather than the bytes, so a caller can still alter the header or add bytes
// before Frame().
RaceFrameWriter RaceFrameFields(const mp::Message& message) {
    // Type numbers are variant positions plus one, so the order of the alternatives in mp::Message
    // must match the cases below. If they drift apart, std::get throws for a type it does not
    // find.
    RaceFrameWriter w(static_cast<std::uint16_t>(message.index() + 1));
    switch (message.index() + 1) {
    case 1: {
        const auto& m = std::get<mp::Hello>(message);
        w.String(m.playerName).String(m.contentId).U32(m.contentRevision);
        break;
    }
    case 2:
        w.U8(std::get<mp::ServerWelcome>(message).slot);
        break;
    case 3:
        SnapshotFields(w, std::get<mp::SessionSnapshot>(message));
        break;
    case 4:
        CommandFields(w, std::get<mp::ClientCommand>(message));
        break;
    case 5: {
        const auto& m = std::get<mp::TrapDelivery>(message);
        w.U32(m.raceId).U32(m.eventId).U32(m.trapId).U8(m.sourceSlot).U8(m.targetSlot);
        break;
    }
    case 6: {
        const auto& m = std::get<mp::TrapAcknowledgement>(message);
        w.U32(m.raceId).U32(m.eventId).U32(m.trapId).U16(m.checkpoint).U8(m.sourceSlot);
        break;
    }
    case 7: {
        const auto& m = std::get<mp::Notice>(message);
        w.Bool(m.closing).String(m.text);
        break;
    }
    case 8:
        w.U64(std::get<mp::Heartbeat>(message).value);
        break;
    case 9:
        w.U64(std::get<mp::DiscoveryProbe>(message).nonce);
        break;
    case 10: {
        const auto& m = std::get<mp::LanAdvertisement>(message);
        w.U64(m.nonce).String(m.sessionName).String(m.courseId).U32(m.contentRevision);
        w.U16(m.gamePort).U8(m.playerCount).U8(static_cast<std::uint8_t>(m.phase));
        break;
    }
    case 11:
        break;
    case 12:
        w.String(std::get<mp::RoomJoin>(message).inviteCode);
        break;
    case 13:
        w.String(std::get<mp::RoomCreated>(message).inviteCode);
        break;
    case 14:
        w.U64(std::get<mp::RoomWelcome>(message).guestId);
        break;
    case 15:
        w.U64(std::get<mp::RoomGuest>(message).guestId);
        break;
    case 16:
        w.U64(std::get<mp::GuestLeft>(message).guestId);
        break;
    // The inner frame runs to the end of the payload without a length. A relayed heartbeat gives 8
    // + 20 = 28 payload bytes, 40 with the outer header.
    default: {
        const auto& m = std::get<mp::RelayData>(message);
        w.U64(m.guestId).Bytes(m.frame);
        break;
    }
    }
    return w;
}

std::vector<std::uint8_t> RaceFrameBytes(const mp::Message& message) {
    return RaceFrameFields(message).Frame();
}

// A race about 85 seconds old: server time minus race start is 0x14C5D, or 85085 ms. Both routes
// have the five entries that routeLength states.
mp::SessionSnapshot MarathonSnapshot() {
    mp::SessionSnapshot s;
    s.rules.courseId = "dv-marathon-1";
    s.rules.routeLength = 5;
    s.routes = {std::vector<std::uint8_t>{4, 2, 0, 3, 1}, std::vector<std::uint8_t>{4, 1, 3, 2, 0}};
    s.raceId = 41;
    s.phase = mp::RacePhase::Racing;
    s.serverTimeMs = 0x0000019F2A3B4C5Dull;
    s.raceStartMs = 0x0000019F2A3A0000ull;
    s.players[0] = {"Ann of the Long Road, Charioteer", true, 3, 1, "", true, false, false, 2, 45, 0};
    // The name is 8 letters in 10 bytes. A hex escape takes in every hex digit after it, so these
    // end only because r and n are none; a letter from a to f there would need a split literal.
    s.players[1] = {"B\xC3\xA9r\xC3\xA9nice", true, 1, 3, "", true, false, false, 3, 90, 0};
    return s;
}

std::vector<mp::Message> SampleRaceMessages() {
    mp::ClientCommand command;
    command.kind = mp::CommandKind::Progress;
    command.raceId = 7;
    command.checkpoint = 2;
    command.sectionProgress = 61;
    // One message for each case of RaceFrameFields, in type order: the entry at index 0 has type
    // 1, the last has type 17.
    return {
        mp::Hello{"Ann", "dv-multiplayer", 2},
        mp::ServerWelcome{1},
        MarathonSnapshot(),
        command,
        mp::TrapDelivery{7, 3, 0x00A1B2C3, 1, 0},
        mp::TrapAcknowledgement{7, 3, 0x00A1B2C3, 4, 1},
        mp::Notice{true, "Server stopped"},
        mp::Heartbeat{0x0123456789ABCDEFull},
        mp::DiscoveryProbe{0xFEDCBA9876543210ull},
        mp::LanAdvertisement{0xFEDCBA9876543210ull, "Ann's race", "dv-sprint-2", 2, 27030, 1,
                             mp::RacePhase::Countdown},
        mp::RoomCreate{},
        mp::RoomJoin{"AB3DE"},
        mp::RoomCreated{"Q7Z0K"},
        mp::RoomWelcome{0x8000000000000001ull},
        mp::RoomGuest{42},
        mp::GuestLeft{42},
        mp::RelayData{42, RaceFrameBytes(mp::Heartbeat{99})},
    };
}

} // namespace Karnwick::Testing
