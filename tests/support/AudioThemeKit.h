// Banks for the request and theme tests, the fuzz seeds and the benchmark: part items (16-bit PCM samples
// in segment 2, multichannel items over segment 1, silences), theme items over a part table written into
// the resident payload, and the whole bank decoded in memory with its segments resident.
//
//   ThemeBankBuilder bank(1);
//   const auto a = bank.Sample(1, 48000, 4800);
//   bank.Theme({{a, 1, 0, 2}, {a, 0, 1, 0}}, {.loopIndex = 0, .loopCount = 3});
//   std::shared_ptr<const Bank> built = bank.Build();
#pragma once

#include "audio/assets/Bank.h"
#include "support/AudioBankWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

// One 20-byte part-table entry.
struct ThemeEntry {
    std::uint32_t part = 0;
    std::uint32_t groupStart = 0;
    std::uint32_t groupEnd = 0;
    std::uint32_t repetitions = 0;
};

struct ThemeFields {
    std::uint32_t loopIndex = 0;
    std::uint32_t loopCount = 0;
    std::int32_t terminalOffset = -1; // from the part table; see TerminalAfterTable
    std::optional<std::uint32_t> terminalPart;
    // Overrides of what the table gives.
    std::optional<std::int32_t> tableOffset;
    std::optional<std::int32_t> entryCount;
    std::int32_t volume = 0; // the item's volume offset, 16.16 dB
};

class ThemeBankBuilder {
public:
    explicit ThemeBankBuilder(int format);

    // Part items; each returns its item index.
    std::uint32_t Sample(std::uint32_t channels, std::uint32_t rate, std::uint32_t frames,
                         bool positional = false);
    // Mono or stereo channel parts of the given frames at the rate, each {channels, rate, positional}.
    struct Channel {
        std::uint32_t channels = 1;
        std::uint32_t rate = 44100;
        bool positional = false;
    };
    std::uint32_t Multichannel(const std::vector<Channel>& channels, std::uint32_t frames,
                               bool positional = false);
    std::uint32_t Silence(double seconds);
    // A mono or stereo 16-bit sample that plays a sine of the frequency (at half scale); a looping one is all
    // loop region.
    std::uint32_t ToneSample(double frequency, std::uint32_t channels, std::uint32_t rate, std::uint32_t frames,
                             bool looping = false);
    // Interleaved data for a multichannel item where the format looks for it: the payload (format 0), the
    // start of segment 1 (format 1, replacing what was there) or the end of segment 1 (format 2). Returns
    // the region offset to store in the item.
    std::uint32_t MultichannelData(const std::vector<std::uint8_t>& bytes);
    // Any other item as it is.
    std::uint32_t Item(const Engine::Audio::Vusk::Item& item);
    // A theme over the entries; with a terminal part, the index is written right after the table and the
    // terminal offset (unless given) points at it.
    std::uint32_t Theme(const std::vector<ThemeEntry>& entries, const ThemeFields& fields);

    AudioBankWriter& Writer() { return writer_; }
    std::shared_ptr<const Engine::Audio::Assets::Bank> Build() const;
    // The bank file with its segments, for a game folder's sound archives.
    std::vector<std::uint8_t> Bytes() const;

private:
    AudioBankWriter WithSegments() const;

    int format_;
    AudioBankWriter writer_;
    std::uint32_t items_ = 0;
    std::vector<std::uint8_t> segment1_; // the multichannel data
    std::vector<std::uint8_t> segment2_; // the sample data
};

// The parts a theme of the fuzz program may name, in this order: a mono 48 kHz sample, a stereo 44.1 kHz
// sample, a multichannel item of two mono parts, a 0.5 s silence and a positional mono sample.
ThemeBankBuilder ThemePartsBank(int format);
// The fuzz program's theme: its payload starts with the theme item's fields (table offset, entry count,
// loop index, loop count, terminal offset; five u32), then the part table and, with a terminal part, its
// index right after the table.
inline constexpr std::uint32_t ThemeFieldBytes = 20;
std::vector<std::uint8_t> ThemePayload(const std::vector<ThemeEntry>& entries, const ThemeFields& fields);

// Decodes a built bank in memory: its records with the project defaults of the format, and its segments
// resident. Throws when the bank does not decode.
std::shared_ptr<const Engine::Audio::Assets::Bank> DecodeBankInMemory(const AudioBankBuild& built,
                                                                      int format);

} // namespace Karnwick::Testing
