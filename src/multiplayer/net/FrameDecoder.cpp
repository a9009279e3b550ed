/*
 * Turns the bytes of one frame into a Message. The helpers report a bad field by throwing
 * std::invalid_argument, which ParseFrameHeader and DecodeFrame turn into false and an error text.
 * DecodeFrame checks the header and the length, lets ReadPayload choose the reader for the type,
 * and then requires that no byte is left over. UnwrapRelayData puts a relayed frame through the
 * same path before it checks the direction. Messages are reused between decodes, so each reader
 * must set every field.
 */
#include "multiplayer/net/FrameCodec.h"

#include "multiplayer/net/SnapshotFields.h"
#include "multiplayer/net/WireReader.h"

#include <stdexcept>

namespace Engine::Multiplayer {
namespace {

// The smallest and largest whole RelayData frame: header, guest id and a relayed frame.
constexpr std::size_t MinRelayFrameSize = FrameHeaderSize + 8 + MinRelayedFrameSize;
constexpr std::size_t MaxRelayFrameSize = FrameHeaderSize + 8 + MaxRelayedFrameSize;

// Comes from CheckHeader with both values already within range, so ReadPayload can rely on the
// type.
struct FrameHeader {
    std::uint16_t type;
    std::size_t frameSize; // header and payload
};

// The check of a frame's first 12 bytes; throws with its text.
FrameHeader CheckHeader(const std::uint8_t* bytes) {
    WireReader header(bytes, FrameHeaderSize);
    const std::uint32_t magic = header.U32();
    const std::uint16_t version = header.U16();
    // Tested before type and size, so a peer with another protocol version gets this text and not
    // a complaint about fields that may mean something else there.
    if (magic != FrameMagic || version != ProtocolVersion)
        throw std::invalid_argument("Incompatible multiplayer protocol");
    const std::uint16_t type = header.U16();
    const std::uint32_t payload = header.U32();
    // FrameAssembler waits until the announced length has arrived, so without the payload bound a
    // huge value would keep it collecting bytes for a frame that is not valid.
    if (type < 1 || type > MessageTypeCount || payload > MaxPayloadSize)
        throw std::invalid_argument("Invalid frame type or size");
    return {type, FrameHeaderSize + payload};
}

// The alternative T of the message, reused when the message holds one already.
template <class T> T& Reuse(Message& message) {
    // A held alternative keeps its old values along with its storage, which is why the caller has
    // to overwrite all of them.
    if (T* held = std::get_if<T>(&message))
        return *held;
    return message.emplace<T>();
}

void ReadCommand(WireReader& in, ClientCommand& command) {
    command.kind = static_cast<CommandKind>(in.Enum(MaxCommandKind));
    command.raceId = in.U32();
    // Fields that the kind does not carry are reset, since the command may be a reused one: a
    // Progress read after a TriggerTrap with trapId 7 would otherwise still show 7.
    command.courseId.clear();
    command.checkpoint = command.sectionProgress = 0;
    command.trapId = command.eventId = 0;
    switch (command.kind) {
    case CommandKind::SelectCourse:
        in.OptionalString(command.courseId, MaxCourseIdLength);
        // An empty id is accepted as a selection without a course; any other must be known to
        // FindCourse.
        if (!command.courseId.empty() && !FindCourse(command.courseId))
            throw std::invalid_argument("Invalid selected course");
        break;
    case CommandKind::Progress:
        command.checkpoint = in.U16();
        command.sectionProgress = in.U16();
        break;
    case CommandKind::TriggerTrap:
        command.trapId = in.U32();
        break;
    case CommandKind::AcknowledgeTrap:
        command.eventId = in.U32();
        break;
    // The remaining kinds have no fields of their own. Extra bytes after them are refused by the
    // leftover check in DecodeFrame.
    default:
        break;
    }
}

void ReadTrapDelivery(WireReader& in, TrapDelivery& event) {
    event.raceId = in.U32();
    event.eventId = in.U32();
    event.trapId = in.U32();
    event.sourceSlot = in.Slot();
    event.targetSlot = in.Slot();
    // Event and trap ids start from 1, and a trap cannot target the slot it came from. The race id
    // is not judged here.
    if (event.eventId == 0 || event.trapId == 0 || event.sourceSlot == event.targetSlot)
        throw std::invalid_argument("Invalid trap event");
}

void ReadTrapAcknowledgement(WireReader& in, TrapAcknowledgement& acknowledgement) {
    acknowledgement.raceId = in.U32();
    acknowledgement.eventId = in.U32();
    acknowledgement.trapId = in.U32();
    acknowledgement.checkpoint = in.U16();
    acknowledgement.sourceSlot = in.Slot();
    if (acknowledgement.eventId == 0 || acknowledgement.trapId == 0)
        throw std::invalid_argument("Invalid trap acknowledgement");
}

void ReadLanAdvertisement(WireReader& in, LanAdvertisement& advertisement) {
    advertisement.nonce = in.U64();
    in.String(advertisement.sessionName, MaxSessionNameLength);
    in.OptionalString(advertisement.courseId, MaxCourseIdLength);
    advertisement.contentRevision = in.U32();
    advertisement.gamePort = in.U16();
    advertisement.playerCount = in.U8();
    advertisement.phase = static_cast<RacePhase>(in.Enum(MaxRacePhase));
    // Port 0 cannot be connected to, and a race has at most two players. The nonce is passed on
    // for the caller to compare with its probe.
    if (advertisement.gamePort == 0 || advertisement.playerCount > 2)
        throw std::invalid_argument("Invalid LAN advertisement");
}

void ReadRelayData(WireReader& in, std::size_t frameSize, RelayData& relay) {
    relay.guestId = in.GuestId();
    // The limits are stated for the whole frame, so they also bound the relayed part: a frame of
    // 100 bytes, less 12 of header and 8 of guest id, carries 80. Checking before the copy keeps
    // an oversized frame out of relay.frame. The carried bytes are not decoded until
    // UnwrapRelayData.
    if (frameSize < MinRelayFrameSize || frameSize > MaxRelayFrameSize)
        throw std::invalid_argument("Invalid relayed frame size");
    const std::span<const std::uint8_t> inner = in.Bytes(in.Remaining());
    relay.frame.assign(inner.begin(), inner.end());
}

// Reads the payload of a frame of `type`, whose whole size is frameSize, into `into`, overwriting every
// field of the alternative it holds.
void ReadPayload(std::uint16_t type, WireReader& in, std::size_t frameSize, Message& into) {
    switch (type) {
    case MessageTypeOf<Hello>: {
        Hello& hello = Reuse<Hello>(into);
        in.String(hello.playerName, MaxPlayerNameLength);
        in.String(hello.contentId, MaxContentIdLength);
        hello.contentRevision = in.U32();
        break;
    }
    case MessageTypeOf<ServerWelcome>:
        Reuse<ServerWelcome>(into).slot = in.Slot();
        break;
    case MessageTypeOf<SessionSnapshot>:
        ReadSnapshot(in, Reuse<SessionSnapshot>(into));
        break;
    case MessageTypeOf<ClientCommand>:
        ReadCommand(in, Reuse<ClientCommand>(into));
        break;
    case MessageTypeOf<TrapDelivery>:
        ReadTrapDelivery(in, Reuse<TrapDelivery>(into));
        break;
    case MessageTypeOf<TrapAcknowledgement>:
        ReadTrapAcknowledgement(in, Reuse<TrapAcknowledgement>(into));
        break;
    case MessageTypeOf<Notice>: {
        Notice& notice = Reuse<Notice>(into);
        notice.closing = in.Bool();
        in.String(notice.text, MaxNoticeLength);
        break;
    }
    case MessageTypeOf<Heartbeat>:
        Reuse<Heartbeat>(into).value = in.U64();
        break;
    case MessageTypeOf<DiscoveryProbe>:
        Reuse<DiscoveryProbe>(into).nonce = in.U64();
        break;
    case MessageTypeOf<LanAdvertisement>:
        ReadLanAdvertisement(in, Reuse<LanAdvertisement>(into));
        break;
    case MessageTypeOf<RoomCreate>:
        // There is no payload to read, but the call is still needed to switch the message to this
        // alternative; otherwise it would keep the type of the previous one.
        Reuse<RoomCreate>(into);
        break;
    case MessageTypeOf<RoomJoin>:
        in.InviteCode(Reuse<RoomJoin>(into).inviteCode);
        break;
    case MessageTypeOf<RoomCreated>:
        in.InviteCode(Reuse<RoomCreated>(into).inviteCode);
        break;
    case MessageTypeOf<RoomWelcome>:
        Reuse<RoomWelcome>(into).guestId = in.GuestId();
        break;
    case MessageTypeOf<RoomGuest>:
        Reuse<RoomGuest>(into).guestId = in.GuestId();
        break;
    case MessageTypeOf<GuestLeft>:
        Reuse<GuestLeft>(into).guestId = in.GuestId();
        break;
    default:
        // CheckHeader admits only known types and every other one has a case above, so this is
        // RelayData. A new message type needs its own case, or it would be read as a relay.
        ReadRelayData(in, frameSize, Reuse<RelayData>(into));
        break;
    }
}

// Types not listed are refused, so a new message cannot be relayed until it is added here or
// below. RelayData is in neither list, which rules out a relay inside a relay.
bool TravelsTowardGuest(std::uint16_t type) {
    switch (type) {
    case MessageTypeOf<ServerWelcome>:
    case MessageTypeOf<SessionSnapshot>:
    case MessageTypeOf<TrapDelivery>:
    case MessageTypeOf<TrapAcknowledgement>:
    case MessageTypeOf<Notice>:
    case MessageTypeOf<Heartbeat>:
        return true;
    default:
        return false;
    }
}

// Heartbeat is the one type that passes in both directions.
bool TravelsTowardHost(std::uint16_t type) {
    return type == MessageTypeOf<Hello> || type == MessageTypeOf<ClientCommand> ||
           type == MessageTypeOf<Heartbeat>;
}

} // namespace

bool ParseFrameHeader(std::span<const std::uint8_t> header, std::size_t& totalLength, std::string& error) {
    error.clear();
    try {
        if (header.size() < FrameHeaderSize)
            throw std::invalid_argument("Truncated header");
        // Assigned only once the check has passed, so a failure leaves the caller's length as it
        // was.
        totalLength = CheckHeader(header.data()).frameSize;
        return true;
    } catch (const std::invalid_argument& failure) {
        error = failure.what();
        return false;
    }
}

bool DecodeFrame(const std::uint8_t* bytes, std::size_t size, Message& message, std::string& error) {
    // The payload is read into a message of the thread's own and swapped with the caller's on success, so
    // that the caller's message stays as it was on failure, and a caller that decodes into the same
    // message again and again reuses the storage of its strings and routes.
    thread_local Message scratch;
    error.clear();
    try {
        if (size < FrameHeaderSize)
            throw std::invalid_argument("Truncated header");
        const FrameHeader header = CheckHeader(bytes);
        // The size must match exactly: a header announcing 8 payload bytes needs 20, and both 19
        // and 21 are refused.
        if (header.frameSize != size)
            throw std::invalid_argument("Incorrect frame length");
        WireReader in(bytes + FrameHeaderSize, size - FrameHeaderSize);
        ReadPayload(header.type, in, size, scratch);
        // Catches a payload longer than its fields even when the header agrees with the size, such
        // as a Heartbeat with 9 payload bytes, of which U64 takes 8.
        if (in.Remaining() != 0)
            throw std::invalid_argument("Trailing message bytes");
        // The caller's former message becomes the scratch for the next decode. After a failure the
        // scratch may be half filled, which needs no cleanup because the next reader overwrites
        // it.
        message.swap(scratch);
        return true;
    } catch (const std::invalid_argument& failure) {
        error = failure.what();
        return false;
    }
}

bool UnwrapRelayData(const RelayData& relay, bool towardGuest, Message& message, std::string& error) {
    // A local message is needed because DecodeFrame succeeds before the direction is known;
    // decoding straight into the caller's message would change it even when the direction is
    // refused.
    Message inner;
    if (!DecodeFrame(relay.frame, inner, error))
        return false;
    const std::uint16_t type = MessageType(inner);
    if (towardGuest ? !TravelsTowardGuest(type) : !TravelsTowardHost(type)) {
        error = "Invalid relayed message direction";
        return false;
    }
    message = std::move(inner);
    return true;
}

} // namespace Engine::Multiplayer
