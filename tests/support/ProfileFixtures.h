// Builders of player files for tests: "Profile.DAT" with chosen chunks, save files with a chosen
// header and payload, and "ChariotRaces.dat" with chosen records. Each builder writes what the
// formats lay out and lets a test damage any part of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/ByteWriter.h"

namespace Karnwick::Testing {

using ByteVector = std::vector<std::uint8_t>;

// A chunk of "Profile.DAT"; crc defaults to the payload's CRC-32.
struct ProfileChunkFixture {
    std::uint32_t id = 0;
    ByteVector payload;
    std::optional<std::uint32_t> crc;
};

// The payload of a progress chunk: the version, then the words.
ByteVector ProgressPayload(std::uint16_t version, const std::vector<std::uint32_t>& words);
// Tag, the name as 11 two-byte characters, then the chunks back to back.
ByteVector ProfileFileBytes(std::string_view tag, std::string_view name,
                            const std::vector<ProfileChunkFixture>& chunks);

// A save file: header of the game's form (36 bytes for game 0, 40 otherwise), then the payload.
struct SaveFixture {
    int game = 2;
    std::string_view magic = "SAV4";
    std::int32_t location = 1;
    std::int32_t stageValue = 0; // not written for game 0
    std::uint32_t playSeconds = 0;
    std::array<std::uint16_t, 8> time = {2024, 5, 3, 16, 12, 30, 45, 500};
    ByteVector payload; // its size is the header's payload size unless overridden
    std::optional<std::uint32_t> payloadSize;
    std::optional<std::uint32_t> crc; // defaults to the payload's CRC-32
};
ByteVector SaveFileBytes(const SaveFixture& save);
// A valid save of a game's base layout whose payload bytes are all fill.
SaveFixture ValidSave(int game, std::uint8_t fill = 1, std::string_view magic = "SAV4");
// The payload size of each game's base layout: 36220, 51740, 51804.
std::size_t PayloadSizeOfGame(int game);

// One record of "ChariotRaces.dat".
struct RaceRecordFixture {
    std::uint32_t raceKey = 0;
    std::uint32_t variant = 0;
    std::uint64_t last = 0;
    std::uint64_t best = 0;
};
// "CRTIME", version, the records as given (normally six), and the CRC-32 of everything before it.
ByteVector ChariotRaceFileBytes(const std::vector<RaceRecordFixture>& records, std::uint16_t version = 2);
// The six records in table order with zero times.
std::vector<RaceRecordFixture> EmptyRaceRecords();

// The multiplayer sprint-map table: "ZRSPRINT", version 2, the count (the number of names unless
// given), each name in 4 bytes, then zeros up to padTo bytes.
ByteVector SprintMapTableBytes(const std::vector<std::string>& names, std::size_t padTo = 0,
                               std::uint32_t count = 0);

} // namespace Karnwick::Testing
