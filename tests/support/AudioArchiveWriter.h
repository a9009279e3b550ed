// Fixture writer for audio archives: a ".FAT" index of (self offset, data offset, size, unused word, name
// length, name) records over a ".BIG" that concatenates the bodies, with the knobs a damaged index gets
// wrong.
//
//   AudioArchiveWriter archive;
//   archive.Entry("Sound\\GameSnd.sp0", project);   // names as written; duplicates kept as given
//   archive.SelfOffsetDelta(0, 1);                  // record 0 claims the wrong position
//   archive.Write(folder, "Sound/Sound");           // Sound/Sound.FAT and Sound/Sound.BIG
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

struct AudioArchiveFiles {
    std::vector<std::uint8_t> fat;
    std::vector<std::uint8_t> big;
    std::vector<std::uint32_t> dataOffsets; // per entry, in the BIG

    // Writes <base>.FAT and <base>.BIG below the folder; returns both paths.
    std::pair<std::filesystem::path, std::filesystem::path> Write(const std::filesystem::path& folder,
                                                                  std::string_view base) const;
};

class AudioArchiveWriter {
public:
    AudioArchiveWriter& Entry(std::string name, std::span<const std::uint8_t> bytes);
    AudioArchiveWriter& Entry(std::string name, std::string_view bytes);

    // Knobs, by entry number (in Entry order).
    AudioArchiveWriter& SelfOffsetDelta(std::size_t entry, std::int64_t delta);
    AudioArchiveWriter& SizeDelta(std::size_t entry, std::int64_t delta);
    // A zero byte written inside the name, before its end.
    AudioArchiveWriter& InnerNul(std::size_t entry, std::size_t at);
    // Cuts the FAT to this many bytes.
    AudioArchiveWriter& TruncateFatTo(std::size_t size);

    AudioArchiveFiles Build() const;
    std::pair<std::filesystem::path, std::filesystem::path> Write(const std::filesystem::path& folder,
                                                                  std::string_view base) const {
        return Build().Write(folder, base);
    }

private:
    struct Item {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::int64_t selfDelta = 0;
        std::int64_t sizeDelta = 0;
        std::optional<std::size_t> innerNul;
    };
    std::vector<Item> items_;
    std::optional<std::size_t> fatSize_;
};

} // namespace Karnwick::Testing
