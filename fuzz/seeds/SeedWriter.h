// Writes the seed inputs of the fuzz programs: <root>/<program>/<seed name>, each the reader's bytes
// followed by the choice byte (fuzz/FuzzSupport.h) for the programs that take one.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace Karnwick::Fuzz {

class SeedWriter {
public:
    explicit SeedWriter(std::filesystem::path root) : root_(std::move(root)) {}
    // A seed of a program that reads a choice byte after the data.
    void Add(std::string_view program, std::string_view name, std::span<const std::uint8_t> bytes,
             std::uint8_t choice);
    void Add(std::string_view program, std::string_view name, std::string_view text, std::uint8_t choice);
    // A seed of a program that reads the input whole.
    void AddWhole(std::string_view program, std::string_view name, std::span<const std::uint8_t> bytes);
    void AddWhole(std::string_view program, std::string_view name, std::string_view text);
    std::size_t Count() const { return count_; }

private:
    void Write(std::string_view program, std::string_view name, std::span<const std::uint8_t> bytes);
    std::filesystem::path root_;
    std::size_t count_ = 0;
};

// The seeds of each group of readers.
void WriteArchiveSeeds(SeedWriter& out);
void WriteConfigSeeds(SeedWriter& out);
void WriteProfileSeeds(SeedWriter& out);
void WriteTextureSeeds(SeedWriter& out);
void WriteResourceSeeds(SeedWriter& out);
void WriteZoneSeeds(SeedWriter& out);
void WriteRiftSeeds(SeedWriter& out);
void WriteTextSeeds(SeedWriter& out);
void WriteCacheSeeds(SeedWriter& out);
void WriteShaderSeeds(SeedWriter& out);
void WriteAudioSeeds(SeedWriter& out);
void WriteDecodeSeeds(SeedWriter& out);
void WriteWorldSeeds(SeedWriter& out);
void WriteVertexStreamSeeds(SeedWriter& out);
void WriteMeshSeeds(SeedWriter& out);
void WriteShadowSeeds(SeedWriter& out);
void WriteEffectSetSeeds(SeedWriter& out);
void WriteSubtitleSeeds(SeedWriter& out);
void WriteRenderEffectSeeds(SeedWriter& out);
void WriteEffectShapeSeeds(SeedWriter& out);
void WriteRaceSeeds(SeedWriter& out);
void WriteFontSeeds(SeedWriter& out);
void WriteMenuSeeds(SeedWriter& out);

} // namespace Karnwick::Fuzz
