/*
 * Checks the byte format of the race protocol's frames in both directions: encoding, decoding,
 * header parsing and unwrapping of relayed frames. A few frames written out in hex anchor both the
 * codec and the test writer; the later tests then use that writer for expected bytes and for
 * frames the encoder would refuse to make. Failure tests take a valid message or frame, break one
 * rule and compare the exact error text. Where an output must survive a failure, it is first
 * filled with a marker value such as Heartbeat 77 or total 99.
 */
#include "multiplayer/net/FrameCodec.h"

#include "support/RaceFrameWriter.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::RaceFrameBytes;
using Karnwick::Testing::RaceFrameWriter;
using Karnwick::Testing::ThrownMessage;
using Bytes = std::vector<std::uint8_t>;

// Turns spaced hex into bytes. Text other than hex digits, spaces and line ends is not supported:
// std::stoul throws when a pair does not start with a number.
Bytes Hex(std::string_view text) {
    Bytes bytes;
    std::string digits;
    // Blanks go before the digits are paired, so groups may have any width: "0007 0B" becomes
    // "00070B" and then 00, 07, 0B.
    for (char c : text)
        if (c != ' ' && c != '\n')
            digits += c;
    // Comparing i + 1 with the size keeps empty text from wrapping below zero. It also drops an
    // unpaired last digit: "123" gives the single byte 0x12.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A Lobby snapshot: no course, no routes, both players absent, race id 1, server time 0x1234.
mp::SessionSnapshot LobbySnapshot() {
    // Fields not set here keep their default values, and the Lobby row of HandFrames spells those
    // out as bytes, so changing a default in the snapshot or its rules breaks that row.
    mp::SessionSnapshot s;
    s.raceId = 1;
    s.serverTimeMs = 0x1234;
    return s;
}

// Frames transcribed by hand from the protocol's tables, so that a byte-order fault shared by the codec
// and the test writer cannot pass.
struct HandFrame {
    const char* name;
    const char* hex;
    mp::Message message;
};

// A header is 12 bytes: magic (4), version (2), type (2) and payload length (4), high byte first.
// Strings carry a one-byte length. In the Hello row the length 0x17 is 23: 1 + 3 for "Ann", 1 + 14
// for "dv-multiplayer" and 4 for the final number. The length must be recounted by hand when a row
// changes.
const HandFrame HandFrames[] = {
    {"Hello", "5A524D50 0007 0001 00000017  03 416E6E  0E 64762D6D756C7469706C61796572  00000002",
     mp::Hello{"Ann", "dv-multiplayer", 2}},
    {"Lobby snapshot",
     "5A524D50 0007 0003 00000036  00 00000002 0000 005A 00000BB8 0001D4C0 001B7740  00000001 00 00 00"
     "  0000000000001234 0000000000000000 0000000000000000  00 00",
     LobbySnapshot()},
    {"RelayData with an empty RoomCreate",
     "5A524D50 0007 0011 00000014  0102030405060708  5A524D50 0007 000B 00000000",
     mp::RelayData{0x0102030405060708ull, Hex("5A524D50 0007 000B 00000000")}},
};

TEST(RaceFrameCodec, HandTranscribedFrames) {
    for (const HandFrame& frame : HandFrames) {
        const Bytes bytes = Hex(frame.hex);
        EXPECT_EQ(mp::EncodeFrame(frame.message), bytes) << frame.name;
        // The writer is held to the same hand-written bytes, which is what lets the tests below
        // take RaceFrameBytes as the expected result.
        EXPECT_EQ(RaceFrameBytes(frame.message), bytes) << frame.name;
        mp::Message decoded;
        std::string error;
        // A failed decode leaves nothing worth comparing, so ASSERT ends the test here; the
        // remaining frames are then not tried.
        ASSERT_TRUE(mp::DecodeFrame(bytes, decoded, error)) << frame.name << ": " << error;
        EXPECT_EQ(decoded, frame.message) << frame.name;
    }
}

TEST(RaceFrameCodec, EveryMessageRoundTrips) {
    const std::vector<mp::Message> messages = Karnwick::Testing::SampleRaceMessages();
    // This count and the type check in the loop together show that types 1 to 17 each have one
    // sample, in order. A new message type needs a sample, a new count here, and another number in
    // the cases that expect type 18 to be refused.
    ASSERT_EQ(messages.size(), 17u);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const mp::Message& message = messages[i];
        ASSERT_EQ(mp::MessageType(message), i + 1);
        const Bytes bytes = mp::EncodeFrame(message);
        EXPECT_EQ(bytes, RaceFrameBytes(message)) << "type " << i + 1;
        mp::Message decoded;
        // Starts with old text so that the check for "" proves a successful decode clears the
        // error, rather than just leaving it alone.
        std::string error = "left over";
        ASSERT_TRUE(mp::DecodeFrame(bytes, decoded, error)) << "type " << i + 1 << ": " << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(decoded, message) << "type " << i + 1;
    }
}

TEST(RaceFrameCodec, CommandsCarryTheirKindsFields) {
    // Initializers are positional, and a row sets just the fields its kind sends: Progress the
    // fourth and fifth, TriggerTrap the sixth, AcknowledgeTrap the seventh. Fields that do not
    // travel come back as defaults, so a row with an extra value would fail the comparison after
    // decoding. An empty course is valid in SelectCourse, unlike an empty player name in Hello.
    const mp::ClientCommand commands[] = {
        {mp::CommandKind::SelectCourse, 4, "dv-marathon-2"},
        {mp::CommandKind::SelectCourse, 4, ""},
        {mp::CommandKind::Loaded, 4},
        {mp::CommandKind::Progress, 4, "", 3, 90},
        {mp::CommandKind::TriggerTrap, 4, "", 0, 0, 0xDEADBEEF},
        {mp::CommandKind::AcknowledgeTrap, 4, "", 0, 0, 0, 12},
        {mp::CommandKind::Finish, 0xFFFFFFFF},
        {mp::CommandKind::Forfeit, 4},
    };
    for (const mp::ClientCommand& command : commands) {
        const Bytes bytes = mp::EncodeFrame(command);
        EXPECT_EQ(bytes, RaceFrameBytes(command)) << static_cast<int>(command.kind);
        mp::Message decoded;
        std::string error;
        ASSERT_TRUE(mp::DecodeFrame(bytes, decoded, error)) << error;
        EXPECT_EQ(decoded, mp::Message(command));
    }
    // Only the kind's own fields travel: a Loaded frame is kind and race id.
    EXPECT_EQ(
        mp::EncodeFrame(mp::ClientCommand{mp::CommandKind::Loaded, 4, "dv-sprint-1", 1, 2, 3, 4}).size(),
        12u + 5u);
}

TEST(RaceFrameCodec, HeartbeatAndProbeCarryAnyValue) {
    // Zero is an ordinary value here, although guest ids of the same width refuse it. The largest
    // value shows that all 64 bits survive.
    for (std::uint64_t value : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull}) {
        for (const mp::Message& message :
             {mp::Message(mp::Heartbeat{value}), mp::Message(mp::DiscoveryProbe{value})}) {
            mp::Message decoded;
            std::string error;
            ASSERT_TRUE(mp::DecodeFrame(mp::EncodeFrame(message), decoded, error)) << error;
            EXPECT_EQ(decoded, message);
        }
    }
}

// Starts from a valid marathon with two routes of five sections, so that a change breaks one rule
// and the error can be put down to that rule.
mp::SessionSnapshot ChangedMarathon(const std::function<void(mp::SessionSnapshot&)>& change) {
    mp::SessionSnapshot s = Karnwick::Testing::MarathonSnapshot();
    change(s);
    return s;
}

// The same for a snapshot without course or routes, for faults that a route would hide or that
// need its absence, such as Racing without a course.
mp::SessionSnapshot ChangedLobby(const std::function<void(mp::SessionSnapshot&)>& change) {
    mp::SessionSnapshot s = LobbySnapshot();
    change(s);
    return s;
}

// The error is compared as a whole, so rewording a message in the codec means changing the rows
// that expect it.
struct BadFrame {
    const char* name;
    Bytes bytes;
    const char* error;
};

// Builds the frames with the test writer, since the codec's encoder throws on many of these
// values. The writer must therefore go on writing invalid fields without complaint.
std::vector<BadFrame> BadFrames() {
    using W = RaceFrameWriter;
    // One byte less than a frame header, so it is below the smallest relayed frame.
    const Bytes inner11(11, 0);
    // 12 bytes of header, 8 of value and 1017 more make 1037, one above the largest relayed frame
    // of 1036 bytes.
    const Bytes inner1037 = W(8).U64(1).Trailing(1017).Frame();
    // Kept whole so that one row can cut it: subspan(12, 24) skips the header and stops inside a
    // route. The new header announces just those 24 bytes, so the length check passes and the
    // field reader is what runs out.
    const Bytes marathon = RaceFrameBytes(Karnwick::Testing::MarathonSnapshot());
    // Whether the header matches the bytes decides which check answers. A heartbeat built from 4 +
    // 2 + 1 bytes announces 7, passes the length check and fails as "Truncated message" when 8 are
    // read. One cut to 19 bytes also has 7 bytes of payload but still announces 8, and fails as
    // "Incorrect frame length". Keep this difference when adding rows.
    return {
        {"11-byte frame", W(8).U64(1).TruncateAt(11).Frame(), "Truncated header"},
        {"empty input", {}, "Truncated header"},
        {"version 6", W(8).U64(1).Version(6).Frame(), "Incompatible multiplayer protocol"},
        {"magic in another order", W(8).U64(1).Magic(0x504D525A).Frame(),
         "Incompatible multiplayer protocol"},
        {"type 0", W(0).Frame(), "Invalid frame type or size"},
        {"type 18", W(18).Frame(), "Invalid frame type or size"},
        {"payload length 2049", W(8).U64(1).AnnouncedLength(2049).Frame(), "Invalid frame type or size"},
        {"10 announced, 11 given", W(7).Bool(false).String("123456789").AnnouncedLength(10).Frame(),
         "Incorrect frame length"},
        {"header only for a heartbeat", W(8).U64(1).TruncateAt(19).Frame(), "Incorrect frame length"},
        {"trailing byte", W(8).U64(1).Trailing(1).Frame(), "Trailing message bytes"},
        {"heartbeat of 7 bytes", W(8).U32(1).U16(2).U8(3).Frame(), "Truncated message"},
        {"string length 5 with 4 left", W(7).Bool(false).U8(5).Bytes("abcd").Frame(), "Truncated string"},
        {"missing length byte", W(7).Bool(false).Frame(), "Truncated message"},
        {"Boolean 2", W(7).U8(2).String("hi").Frame(), "Invalid Boolean"},
        {"player slot 2", W(2).U8(2).Frame(), "Invalid player slot"},
        {"command kind 7", W(4).U8(7).U32(0).Frame(), "Invalid enum"},
        {"phase 6", RaceFrameBytes(ChangedLobby([](auto& s) { s.phase = static_cast<mp::RacePhase>(6); })),
         "Invalid enum"},
        {"winner 3", RaceFrameBytes(ChangedLobby([](auto& s) { s.winner = 3; })), "Invalid enum"},
        {"end reason 6",
         RaceFrameBytes(ChangedLobby([](auto& s) { s.endReason = static_cast<mp::RaceEndReason>(6); })),
         "Invalid enum"},
        {"guest id 0", W(14).U64(0).Frame(), "Invalid guest identity"},
        {"RelayData guest id 0", W(17).U64(0).Bytes(W(8).U64(1).Frame()).Frame(), "Invalid guest identity"},
        {"relayed frame of 11 bytes", W(17).U64(5).Bytes(inner11).Frame(), "Invalid relayed frame size"},
        {"relayed frame of 1037 bytes", W(17).U64(5).Bytes(inner1037).Frame(), "Invalid relayed frame size"},
        {"Racing without a course",
         RaceFrameBytes(ChangedLobby([](auto& s) { s.phase = mp::RacePhase::Racing; })),
         "Active race has no course"},
        {"Loading without a course",
         RaceFrameBytes(ChangedLobby([](auto& s) { s.phase = mp::RacePhase::Loading; })),
         "Active race has no course"},
        {"checkpoint at the route length",
         RaceFrameBytes(ChangedMarathon([](auto& s) { s.players[1].checkpoint = 5; })),
         "Invalid snapshot progress"},
        {"progress 91", RaceFrameBytes(ChangedMarathon([](auto& s) { s.players[0].sectionProgress = 91; })),
         "Invalid snapshot progress"},
        {"checkpoint 1 without a route", RaceFrameBytes(ChangedLobby([](auto& s) {
             // The player must be present first: an absent one is written as a single byte, and
             // the checkpoint would never reach the decoder.
             s.players[0] = {"Ann", true};
             s.players[0].checkpoint = 1;
         })),
         "Invalid snapshot progress"},
        {"content revision 3", RaceFrameBytes(ChangedLobby([](auto& s) { s.rules.contentRevision = 3; })),
         "Invalid race rules"},
        {"marathon with route length 4", RaceFrameBytes(ChangedMarathon([](auto& s) {
             // Both routes shrink along with the rule, so they agree with it and the length
             // itself, wrong for a marathon, is the one fault.
             s.rules.routeLength = 4;
             s.routes = {std::vector<std::uint8_t>{4, 0, 1, 2}, std::vector<std::uint8_t>{4, 0, 1, 2}};
         })),
         "Invalid race rules"},
        {"route with the wrong first section", RaceFrameBytes(ChangedMarathon([](auto& s) {
             // Holds the same five sections as a valid route, 0 to 4, but starts with 0 where this
             // course starts with 4.
             s.routes[1] = {0, 4, 1, 2, 3};
         })),
         "Invalid course route"},
        {"route with a repeated section", RaceFrameBytes(ChangedMarathon([](auto& s) {
             // Starts correctly with 4 and has the right length, but visits 0 twice and leaves out
             // 1.
             s.routes[0] = {4, 0, 0, 2, 3};
         })),
         "Invalid course route"},
        {"snapshot cut in a route", W(3).Bytes(std::span(marathon).subspan(12, 21 + 3)).Frame(),
         "Truncated message"},
        {"unknown selected course in a snapshot",
         RaceFrameBytes(ChangedMarathon([](auto& s) { s.players[0].selectedCourse = "dv-sprint-9"; })),
         "Invalid selected course"},
        {"unknown course in SelectCourse", W(4).U8(0).U32(1).String("DV-SPRINT-1").Frame(),
         "Invalid selected course"},
        {"event id 0 in TrapDelivery", RaceFrameBytes(mp::TrapDelivery{1, 0, 5, 0, 1}), "Invalid trap event"},
        {"trap id 0 in TrapDelivery", RaceFrameBytes(mp::TrapDelivery{1, 2, 0, 0, 1}), "Invalid trap event"},
        {"a trap to its own source", RaceFrameBytes(mp::TrapDelivery{1, 2, 5, 1, 1}), "Invalid trap event"},
        {"event id 0 in TrapAcknowledgement", RaceFrameBytes(mp::TrapAcknowledgement{1, 0, 5, 0, 1}),
         "Invalid trap acknowledgement"},
        {"game port 0", RaceFrameBytes(mp::LanAdvertisement{1, "Room", "", 2, 0, 1, mp::RacePhase::Lobby}),
         "Invalid LAN advertisement"},
        {"three players",
         RaceFrameBytes(mp::LanAdvertisement{1, "Room", "", 2, 27030, 3, mp::RacePhase::Lobby}),
         "Invalid LAN advertisement"},
        {"empty notice", W(7).Bool(false).String("").Frame(), "Invalid protocol string"},
        {"notice of 161 bytes", W(7).Bool(false).String(std::string(161, 'n')).Frame(),
         "Invalid protocol string"},
        {"empty name", RaceFrameBytes(mp::Hello{"", "dv-multiplayer", 2}), "Invalid protocol string"},
        {"name of 33 bytes", RaceFrameBytes(mp::Hello{std::string(33, 'a'), "dv-multiplayer", 2}),
         "Invalid protocol string"},
        {"name with a tab", RaceFrameBytes(mp::Hello{"An\tn", "dv-multiplayer", 2}),
         "Invalid protocol string"},
        {"name with DEL", RaceFrameBytes(mp::Hello{"An\x7Fn", "dv-multiplayer", 2}),
         "Invalid protocol string"},
        {"empty content id", RaceFrameBytes(mp::Hello{"Ann", "", 2}), "Invalid protocol string"},
        {"invite code of 4", W(12).String("ab3d").Frame(), "Invalid invite code"},
        {"invite code of 6", W(12).String("ab3de1").Frame(), "Invalid protocol string"},
        {"invite code with _", W(13).String("ab_de").Frame(), "Invalid invite code"},
        {"invite code with a blank", W(12).String("ab de").Frame(), "Invalid invite code"},
    };
}

TEST(RaceFrameCodec, BadFramesFailWithTheirTexts) {
    for (const BadFrame& frame : BadFrames()) {
        // A marker that no row encodes. It must still be there after the failure, even where the
        // decoder had already read several good fields.
        mp::Message message = mp::Heartbeat{77};
        std::string error;
        EXPECT_FALSE(mp::DecodeFrame(frame.bytes, message, error)) << frame.name;
        EXPECT_EQ(error, frame.error) << frame.name;
        EXPECT_EQ(message, mp::Message(mp::Heartbeat{77})) << frame.name << ": the message changed";
    }
}

TEST(RaceFrameCodec, DecodingReadsOnlyTheGivenBytes) {
    // Each frame cut at every length, in a buffer of exactly that size (ASan reports any read past it).
    for (const mp::Message& message : Karnwick::Testing::SampleRaceMessages()) {
        const Bytes whole = mp::EncodeFrame(message);
        // Stops one short of the whole frame, which would decode. A frame without payload, such as
        // RoomCreate, is thus cut only inside its header.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            mp::Message decoded;
            std::string error;
            EXPECT_FALSE(mp::DecodeFrame(cut, decoded, error));
            // From 12 bytes on the header can be read, and its announced length no longer fits.
            // For a 20-byte heartbeat, sizes 0 to 11 give the first text and 12 to 19 the second.
            EXPECT_EQ(error, size < 12 ? "Truncated header" : "Incorrect frame length");
        }
    }
}

TEST(RaceFrameCodec, FrameHeader) {
    std::size_t total = 0;
    std::string error;
    // No payload follows this header, and parsing still succeeds: the function looks at the header
    // alone and reports how long the whole frame will be, here 12 + 2048, the largest allowed.
    EXPECT_TRUE(mp::ParseFrameHeader(RaceFrameWriter(3).AnnouncedLength(2048).Frame(), total, error))
        << error;
    EXPECT_EQ(total, 2060u);
    // Type 11 has no payload, so the total is the header alone.
    EXPECT_TRUE(mp::ParseFrameHeader(RaceFrameWriter(11).Frame(), total, error));
    EXPECT_EQ(total, 12u);
    EXPECT_EQ(error, "");
    struct Case {
        Bytes header;
        const char* error;
    };
    // Covers both sides of the limits: one byte over the largest payload, one type past the last,
    // a version above the accepted 7, a magic off by one and a header one byte short.
    const Case cases[] = {
        {RaceFrameWriter(3).AnnouncedLength(2049).Frame(), "Invalid frame type or size"},
        {RaceFrameWriter(18).Frame(), "Invalid frame type or size"},
        {RaceFrameWriter(8).Version(8).Frame(), "Incompatible multiplayer protocol"},
        {RaceFrameWriter(8).Magic(0x5A524D51).Frame(), "Incompatible multiplayer protocol"},
        {RaceFrameWriter(8).TruncateAt(11).Frame(), "Truncated header"},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a total written before a failed check would show.
        total = 99;
        EXPECT_FALSE(mp::ParseFrameHeader(c.header, total, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(total, 99u);
    }
}

TEST(RaceFrameCodec, NamesMayHoldUtf8) {
    // Bytes from 0x80 up are negative where char is signed, so a check for control characters that
    // compares plain chars with 0x20 would wrongly refuse this name. Tab and DEL stay forbidden.
    const mp::Hello hello{"B\xC3\xA9r\xC3\xA9nice \xE2\x9C\x93", "dv-multiplayer", 2};
    mp::Message decoded;
    std::string error;
    ASSERT_TRUE(mp::DecodeFrame(RaceFrameBytes(hello), decoded, error)) << error;
    EXPECT_EQ(decoded, mp::Message(hello));
}

TEST(RaceFrameCodec, InviteCodesAreKeptInUpperCase) {
    // The two messages that carry an invite code, one type after the other, given in lower case on
    // the wire.
    for (std::uint16_t type : {mp::MessageTypeOf<mp::RoomJoin>, mp::MessageTypeOf<mp::RoomCreated>}) {
        mp::Message decoded;
        std::string error;
        ASSERT_TRUE(mp::DecodeFrame(RaceFrameWriter(type).String("ab3de").Frame(), decoded, error)) << error;
        // std::get throws if the variant holds another type, so the choice must follow the type
        // that was written.
        const std::string code = type == mp::MessageTypeOf<mp::RoomJoin>
                                     ? std::get<mp::RoomJoin>(decoded).inviteCode
                                     : std::get<mp::RoomCreated>(decoded).inviteCode;
        EXPECT_EQ(code, "AB3DE");
    }
    // The encoder raises the case too. A message with a lower-case code therefore does not compare
    // equal after a round trip, which is why codes in round-trip checks must be in upper case.
    EXPECT_EQ(mp::EncodeFrame(mp::RoomJoin{"ab3de"}), RaceFrameWriter(12).String("AB3DE").Frame());
}

TEST(RaceFrameCodec, EncodingRefusesWhatCannotTravel) {
    struct Case {
        const char* name;
        mp::Message message;
        const char* error;
    };
    // The encoder reports a fault by throwing, and its text can differ from the decoder's: an
    // invite code of 6 is "Invalid invite code" here but "Invalid protocol string" when read from
    // a frame.
    const Case cases[] = {
        {"empty notice", mp::Notice{false, ""}, "Invalid protocol string"},
        {"notice with a line end", mp::Notice{true, "Bye\n"}, "Invalid protocol string"},
        {"name of 33 bytes", mp::Hello{std::string(33, 'a'), "dv-multiplayer", 2}, "Invalid protocol string"},
        {"empty player name", mp::Hello{}, "Invalid protocol string"},
        {"invite code of 6", mp::RoomJoin{"ab3de1"}, "Invalid invite code"},
        {"invite code with _", mp::RoomCreated{"AB_DE"}, "Invalid invite code"},
        {"guest id 0", mp::RoomGuest{0}, "Invalid guest identity"},
        {"relayed guest id 0", mp::RelayData{0, Bytes(12, 0)}, "Invalid guest identity"},
        {"relayed frame of 11", mp::RelayData{1, Bytes(11, 0)}, "Invalid relayed frame size"},
        {"relayed frame of 1037", mp::RelayData{1, Bytes(1037, 0)}, "Invalid relayed frame size"},
        {"snapshot route of another course", ChangedMarathon([](auto& s) {
             // Five different sections, so length and repetition are fine; they just do not belong
             // to this snapshot's course.
             s.routes[0] = {9, 5, 6, 7, 8};
         }),
         "Invalid course route"},
        {"snapshot route of the wrong length", ChangedMarathon([](auto& s) {
             // The rules still say five, so the route is blamed. In BadFrames the rule is
             // shortened as well, and there the error is "Invalid race rules".
             s.routes[1] = {4, 0, 1, 2};
         }),
         "Invalid course route"},
        {"route without a course", ChangedLobby([](auto& s) {
             // Without a course no route is valid, so even distinct sections are refused.
             s.routes[0] = {0, 1};
         }),
         "Invalid course route"},
        {"present player without a name", ChangedLobby([](auto& s) { s.players[1].present = true; }),
         "Invalid protocol string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThrownMessage([&] { mp::EncodeFrame(c.message); }), c.error) << c.name;
    // 1036 is the largest relayed size. Zero bytes are no valid frame, yet they encode: the
    // encoder checks the size of the inner bytes, not their content.
    EXPECT_EQ(mp::EncodeFrame(mp::RelayData{1, Bytes(1036, 0)}).size(), 12u + 8u + 1036u);
    // An absent player is one byte, whatever its record holds.
    EXPECT_EQ(mp::EncodeFrame(ChangedLobby([](auto& s) { s.players[0].name = "\t"; })),
              mp::EncodeFrame(LobbySnapshot()));
}

// The inner message must itself be encodable, as EncodeFrame throws otherwise; a broken inner
// frame has to come from RaceFrameWriter instead.
mp::RelayData Relayed(const mp::Message& inner) {
    return {9, mp::EncodeFrame(inner)};
}

// Unwrapping decodes the inner frame and then accepts it only if its type may travel in the given
// direction. A heartbeat is in both lists because it may go either way.
TEST(RaceFrameCodec, RelayedFramesTravelOneWay) {
    const mp::Message towardGuest[] = {mp::ServerWelcome{0},
                                       Karnwick::Testing::MarathonSnapshot(),
                                       mp::TrapDelivery{1, 2, 3, 0, 1},
                                       mp::TrapAcknowledgement{1, 2, 3, 4, 0},
                                       mp::Notice{false, "Invalid course progress"},
                                       mp::Heartbeat{5}};
    const mp::Message towardHost[] = {mp::Hello{"Ann", "dv-multiplayer", 2},
                                      mp::ClientCommand{mp::CommandKind::Finish, 3}, mp::Heartbeat{5}};
    // These are valid messages that decode without fault, so their refusal in both directions
    // comes from the direction rule alone.
    const mp::Message neither[] = {mp::DiscoveryProbe{1}, mp::RoomCreate{}, mp::RoomJoin{"AB3DE"},
                                   mp::RoomGuest{4},      mp::GuestLeft{4}, mp::RelayData{4, Bytes(12, 0)}};
    // Runs one unwrapping and checks the result with its outputs: the inner message and no error
    // when allowed, the direction error and an untouched marker when not.
    const auto check = [](const mp::Message& inner, bool toGuest, bool allowed) {
        mp::Message out = mp::Heartbeat{77};
        std::string error;
        const bool unwrapped = mp::UnwrapRelayData(Relayed(inner), toGuest, out, error);
        EXPECT_EQ(unwrapped, allowed)
            << "type " << mp::MessageType(inner) << (toGuest ? " to guest" : " to host");
        if (allowed) {
            EXPECT_EQ(out, inner);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, "Invalid relayed message direction");
            EXPECT_EQ(out, mp::Message(mp::Heartbeat{77}));
        }
    };
    for (const mp::Message& m : towardGuest)
        check(m, true, true);
    for (const mp::Message& m : towardHost)
        check(m, false, true);
    // The lists above show what is accepted; these two show that a message of one direction is
    // refused in the other.
    check(mp::Hello{"Ann", "dv-multiplayer", 2}, true, false);
    check(Karnwick::Testing::MarathonSnapshot(), false, false);
    for (const mp::Message& m : neither) {
        check(m, true, false);
        check(m, false, false);
    }
    // A bad inner frame gives the decoder's text.
    mp::Message out;
    std::string error;
    // A heartbeat is allowed toward the guest, so version 6 is the one reason to fail, and its
    // text must come through instead of the direction error.
    EXPECT_FALSE(mp::UnwrapRelayData({9, RaceFrameWriter(8).U64(1).Version(6).Frame()}, true, out, error));
    EXPECT_EQ(error, "Incompatible multiplayer protocol");
}

} // namespace
