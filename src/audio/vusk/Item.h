// What a play node plays: one item record of a bank, the same for all three formats. The fields a kind
// does not fill keep their defaults.
#pragma once

#include "audio/vusk/Curves.h"
#include "audio/vusk/Payload.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Audio::Vusk {

enum class ItemKind : std::uint32_t {
    Sample = 1,
    Kind2 = 2,
    Kind3 = 3,
    Kind4 = 4,
    Kind5 = 5,
    Multichannel = 6,
    Layered = 7,
    Kind8 = 8,
    Kind9 = 9,
};

// One channel part of a multichannel item (not an item of its own).
struct ChannelPart {
    std::uint32_t sampleRate = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t channels = 0;
    std::uint32_t codecId = 0;
    std::uint32_t partValue = 0;
    std::uint32_t frameCount = 0;
    bool partFlag = false;
    std::array<std::uint32_t, 4> extraValues{};
    bool hasExtraValues = false;

    friend bool operator==(const ChannelPart&, const ChannelPart&) = default;
};

// One entry of a kind-4 item's table.
struct TableEntry {
    std::uint32_t childItemIndex = 0;
    std::uint32_t value = 0;
    bool flag = false;

    friend bool operator==(const TableEntry&, const TableEntry&) = default;
};

// Where a multichannel item's interleaved data lies.
enum class DataLocation : std::uint32_t { NamedFile = 0, Segment1 = 1, Payload = 2 };

struct Item {
    std::uint32_t itemId = 0;
    std::uint32_t kind = 0; // 1 to 9
    std::uint32_t wordA = 0;
    std::uint32_t tableOffset = 0; // the child table in the resident payload (kinds 2 to 7)
    std::int32_t count = 0;        // entries of the child table (kinds 2 to 7); a value of kind 9
    // Kinds 2, 5 and 8: seconds, read as 16.16 (formats 0 and 1) or as an f32 (format 2).
    double duration = 0.0;
    bool durationIsF64 = false;
    std::vector<ChildEntry> children; // kind 7
    std::vector<StringEntry> strings; // kinds 1 and 6 in format 2
    bool kind7Flag = true;            // false for kind 7 in format 2

    // Kind 1 (sample).
    std::uint32_t sampleOffset = 0; // in the sample's file or segment
    std::string fileName;           // when namedFile
    bool namedFile = false;
    bool hasLoopRegion = false; // an intro region, then a loop region
    bool coded = false;         // coded by codecId; else 16-bit PCM
    bool sampleFlag1 = false;
    bool sampleFlag2 = false;
    std::uint32_t introFrames = 0;
    std::uint32_t introBytes = 0;
    std::uint32_t loopFrames = 0;
    std::uint32_t loopBytes = 0;
    std::uint32_t sampleValue = 0;
    std::uint32_t sampleRate = 0;    // also kind 9
    std::uint32_t bitsPerSample = 0; // also kind 9
    std::uint32_t channels = 0;      // also kind 9
    std::uint32_t codecId = 0;       // 1 PCM, 2 4/6-bit ADPCM, 3 IMA ADPCM, 4 Ogg Vorbis
    std::uint32_t segmentKeyA = 0;
    std::uint32_t segmentKeyB = 0;

    // Kind 2.
    bool kind2Flag = false;
    std::array<std::uint32_t, 3> kind2Values{};

    // Kind 5.
    std::array<std::uint32_t, 4> kind5Values{0, 0, 0xFFFFFFFFu, 0};
    std::uint32_t kind5Byte = 0;
    std::uint32_t kind5Time = 0;     // 16.16
    std::uint32_t kind5FadeTime = 0; // 16.16
    std::uint32_t kind5FadeCurve = 0;
    bool kind5Flag = false;

    // Kind 6 (multichannel).
    std::vector<ChannelPart> channelParts;
    std::uint32_t location = static_cast<std::uint32_t>(DataLocation::Segment1);
    std::string multichannelFileName; // when the location is the named file
    std::uint32_t regionOffset = 0;
    std::uint32_t regionSize = 0;
    std::array<std::uint32_t, 2> kind6Values{};
    std::array<bool, 2> kind6Flags{};

    // Kind 3.
    std::array<std::uint32_t, 2> kind3Values{0, 0xFFFFFFFFu};
    bool kind3Flag = false;

    // Kind 4.
    std::vector<TableEntry> tableEntries;
    std::uint32_t kind4Value = 0;
    std::array<bool, 2> kind4Flags{};

    friend bool operator==(const Item&, const Item&) = default;
};

// The project's defaults for kind-5 items whose time or fade time is -1.0.
struct ItemDefaults {
    std::uint32_t time = 0;
    std::uint32_t fadeTime = 0;
    std::uint32_t fadeCurve = 0;
};

// Decodes one item record of the format with the bank's resident payload; out is written only on
// success.
bool DecodeItem(std::uint32_t format, const std::uint8_t* record, std::size_t available, ByteSpan payload,
                const ItemDefaults& defaults, Item& out);
// The same into a default-constructed item, without a copy; after a failure the item holds part of the
// record. For decoders that drop every record when one fails.
bool DecodeItemInPlace(std::uint32_t format, const std::uint8_t* record, std::size_t available,
                       ByteSpan payload, const ItemDefaults& defaults, Item& item);

// The segment (0, 1 or 2) that holds a sample item's data when it names no file.
std::uint32_t SampleSegment(const Item& item);

} // namespace Engine::Audio::Vusk
