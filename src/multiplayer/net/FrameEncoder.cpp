/*
 * Writes a message as a frame header followed by its payload. AppendFrame puts down the header
 * with an empty length, lets std::visit pick the PayloadWriter overload for the alternative held,
 * and fills in the length once the payload is there. EncodeFrame does the same into a new vector.
 * The order, width and length limits of the fields must match the readers in the decoder, or the
 * two ends no longer understand each other.
 */
#include "multiplayer/net/FrameCodec.h"

#include "multiplayer/net/SnapshotFields.h"
#include "multiplayer/net/WireWriter.h"

#include <stdexcept>

namespace Engine::Multiplayer {
namespace {

// Room for the payload of every message but a snapshot with two players, a long notice or a large
// relayed frame.
constexpr std::size_t ReservedPayload = 256;

// One overload per alternative and no generic one, so a message type added without its writer does
// not compile.
struct PayloadWriter {
    WireWriter& out;

    void operator()(const Hello& hello) const {
        out.String(hello.playerName, MaxPlayerNameLength);
        out.String(hello.contentId, MaxContentIdLength);
        out.U32(hello.contentRevision);
    }
    void operator()(const ServerWelcome& welcome) const { out.U8(welcome.slot); }
    void operator()(const SessionSnapshot& snapshot) const { WriteSnapshot(out, snapshot); }
    void operator()(const ClientCommand& command) const {
        out.U8(static_cast<std::uint8_t>(command.kind));
        out.U32(command.raceId);
        // Only the fields of the kind are sent, and the decoder resets the rest. Progress takes 1
        // + 4 + 2 + 2 = 9 bytes; a kind without fields takes 5.
        switch (command.kind) {
        case CommandKind::SelectCourse:
            out.OptionalString(command.courseId, MaxCourseIdLength);
            break;
        case CommandKind::Progress:
            out.U16(command.checkpoint);
            out.U16(command.sectionProgress);
            break;
        case CommandKind::TriggerTrap:
            out.U32(command.trapId);
            break;
        case CommandKind::AcknowledgeTrap:
            out.U32(command.eventId);
            break;
        default:
            break;
        }
    }
    // Values go out as they are, so the sender must supply nonzero ids and two different slots, or
    // ReadTrapDelivery refuses the event.
    void operator()(const TrapDelivery& event) const {
        out.U32(event.raceId);
        out.U32(event.eventId);
        out.U32(event.trapId);
        out.U8(event.sourceSlot);
        out.U8(event.targetSlot);
    }
    void operator()(const TrapAcknowledgement& acknowledgement) const {
        out.U32(acknowledgement.raceId);
        out.U32(acknowledgement.eventId);
        out.U32(acknowledgement.trapId);
        out.U16(acknowledgement.checkpoint);
        out.U8(acknowledgement.sourceSlot);
    }
    void operator()(const Notice& notice) const {
        out.Bool(notice.closing);
        out.String(notice.text, MaxNoticeLength);
    }
    void operator()(const Heartbeat& heartbeat) const { out.U64(heartbeat.value); }
    void operator()(const DiscoveryProbe& probe) const { out.U64(probe.nonce); }
    void operator()(const LanAdvertisement& advertisement) const {
        out.U64(advertisement.nonce);
        out.String(advertisement.sessionName, MaxSessionNameLength);
        out.OptionalString(advertisement.courseId, MaxCourseIdLength);
        out.U32(advertisement.contentRevision);
        out.U16(advertisement.gamePort);
        out.U8(advertisement.playerCount);
        out.U8(static_cast<std::uint8_t>(advertisement.phase));
    }
    // The type in the header says it all, so the frame is the bare 12 bytes.
    void operator()(const RoomCreate&) const {}
    void operator()(const RoomJoin& join) const { out.InviteCode(join.inviteCode); }
    void operator()(const RoomCreated& created) const { out.InviteCode(created.inviteCode); }
    void operator()(const RoomWelcome& welcome) const { out.GuestId(welcome.guestId); }
    void operator()(const RoomGuest& guest) const { out.GuestId(guest.guestId); }
    void operator()(const GuestLeft& left) const { out.GuestId(left.guestId); }
    void operator()(const RelayData& relay) const {
        out.GuestId(relay.guestId);
        // The guest id is already written when this throws; AppendFrame removes it again. The
        // relayed bytes are copied without being decoded.
        if (relay.frame.size() < MinRelayedFrameSize || relay.frame.size() > MaxRelayedFrameSize)
            throw std::invalid_argument("Invalid relayed frame size");
        out.Bytes(relay.frame);
    }
};

} // namespace

void AppendFrame(const Message& message, std::vector<std::uint8_t>& out) {
    // The vector may already hold earlier frames, so every offset below counts from here.
    const std::size_t start = out.size();
    try {
        WireWriter fields(out);
        fields.U32(FrameMagic);
        fields.U16(ProtocolVersion);
        fields.U16(MessageType(message));
        fields.U32(0); // the payload's length, written below
        std::visit(PayloadWriter{fields}, message);
    } catch (...) {
        // The fields went straight into the caller's vector. A partial frame left there would be
        // taken for the start of the next one and break the stream.
        out.resize(start);
        throw;
    }
    const auto payload = static_cast<std::uint32_t>(out.size() - start - FrameHeaderSize);
    // The length sits at offset 8, behind magic (4), version (2) and type (2), highest byte first:
    // 300 becomes 00 00 01 2C.
    for (int i = 0; i < 4; ++i)
        out[start + 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(payload >> (24 - 8 * i));
}

std::vector<std::uint8_t> EncodeFrame(const Message& message) {
    std::vector<std::uint8_t> frame;
    // Reserves 268 bytes to avoid regrowth for common messages; a longer frame still grows the
    // vector.
    frame.reserve(FrameHeaderSize + ReservedPayload);
    AppendFrame(message, frame);
    return frame;
}

} // namespace Engine::Multiplayer
