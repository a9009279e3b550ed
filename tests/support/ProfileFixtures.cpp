/*
 * Lays out player files in memory as byte vectors: a builder appends the fields in file order to
 * its own ByteWriter and hands the result over with Take. ValidSave and EmptyRaceRecords return
 * fixtures instead, which a test can alter before passing them to SaveFileBytes or
 * ChariotRaceFileBytes. Nothing is shared between calls.
 */
#include "support/ProfileFixtures.h"

#include "profiles/Crc32.h"

namespace Karnwick::Testing {

ByteVector ProgressPayload(std::uint16_t version, const std::vector<std::uint32_t>& words) {
    ByteWriter w;
    w.U16(version);
    for (const std::uint32_t word : words)
        w.U32(word);
    return w.Take();
}

ByteVector ProfileFileBytes(std::string_view tag, std::string_view name,
                            const std::vector<ProfileChunkFixture>& chunks) {
    ByteWriter w;
    w.FixedString(tag, 4);
    // Writes 11 units whatever the name's length: "Demo" gets seven zeros after it, and a longer
    // name is cut. The cast keeps bytes above 0x7F from being sign-extended.
    for (std::size_t i = 0; i < 11; ++i)
        w.U16(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    for (const ProfileChunkFixture& chunk : chunks) {
        w.U32(chunk.id).U32(static_cast<std::uint32_t>(chunk.payload.size()));
        // A given crc is written unchecked, so a test can make it disagree with the payload.
        w.U32(chunk.crc.value_or(Engine::Saves::Crc32(chunk.payload)));
        w.Bytes(chunk.payload);
    }
    return w.Take();
}

std::size_t PayloadSizeOfGame(int game) {
    return game == 0 ? 36220 : game == 1 ? 51740 : 51804;
}

SaveFixture ValidSave(int game, std::uint8_t fill, std::string_view magic) {
    SaveFixture save;
    save.game = game;
    save.magic = magic;
    save.payload.assign(PayloadSizeOfGame(game), fill);
    return save;
}

ByteVector SaveFileBytes(const SaveFixture& save) {
    ByteWriter w;
    w.FixedString(save.magic, 4).I32(save.location);
    // The fields add up to 36 bytes without this one (4 + 4 + 4 + 16 + 4 + 4) and 40 with it.
    if (save.game != 0)
        w.I32(save.stageValue);
    w.U32(save.playSeconds);
    for (const std::uint16_t t : save.time)
        w.U16(t);
    w.U32(save.crc.value_or(Engine::Saves::Crc32(save.payload)));
    w.U32(save.payloadSize.value_or(static_cast<std::uint32_t>(save.payload.size())));
    w.Bytes(save.payload);
    return w.Take();
}

ByteVector ChariotRaceFileBytes(const std::vector<RaceRecordFixture>& records, std::uint16_t version) {
    ByteWriter w;
    w.Bytes(std::string_view("CRTIME")).U16(version);
    for (const RaceRecordFixture& r : records)
        w.U32(r.raceKey).U32(r.variant).U64(r.last).U64(r.best);
    // Taken before the checksum is appended, so it covers the tag, version and records only.
    const std::uint32_t crc = Engine::Saves::Crc32(w.Data());
    w.U32(crc);
    return w.Take();
}

std::vector<RaceRecordFixture> EmptyRaceRecords() {
    std::vector<RaceRecordFixture> records;
    for (const std::uint32_t key : {0x01000D51u, 0x02000D8Eu, 0x0700F677u})
        for (std::uint32_t variant = 0; variant < 2; ++variant)
            records.push_back({key, variant, 0, 0});
    return records;
}

ByteVector SprintMapTableBytes(const std::vector<std::string>& names, std::size_t padTo,
                               std::uint32_t count) {
    ByteWriter w;
    w.Bytes(std::string_view("ZRSPRINT"))
        .U32(2)
        .U32(count != 0 ? count : static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names)
        w.FixedString(name, 4);
    // Two names end at 16 + 2 * 4 = 24 bytes, so padTo 32 adds eight zeros; a smaller padTo cuts
    // nothing.
    while (w.Size() < padTo)
        w.U8(0);
    return w.Take();
}

} // namespace Karnwick::Testing
