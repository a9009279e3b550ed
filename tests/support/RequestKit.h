// The request scheduler's records built directly for the item player's tests, the fuzz program and the
// benchmark: banks whose items are named by their fields (tone samples of distinct frequencies, silences,
// multichannel items, sequences, switches, random lists, layered items, themes) and requests that play
// them, with or without the playback service (PlaybackKit on the loopback output).
//
//   RequestBankBuilder bank(1);
//   const auto a = bank.Tone(440.0), b = bank.Tone(660.0);
//   const auto s = bank.Sequence({a, b});
//   RequestKit kit(bank.Build());
//   Request& request = kit.Add(1);
//   kit.Start(request, s);
#pragma once

#include "audio/requests/Scheduler.h"
#include "support/AudioThemeKit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace Karnwick::Testing {

class RequestBankBuilder : public ThemeBankBuilder {
public:
    explicit RequestBankBuilder(int format);

    // A mono 48 kHz tone sample of the seconds.
    std::uint32_t Tone(double frequency, double seconds = 0.05);
    // A multichannel item of mono 48 kHz tone parts (one per frequency) interleaved in the payload, with its
    // layer group.
    std::uint32_t ToneMultichannel(const std::vector<double>& frequencies, double seconds, std::uint32_t group = 0,
                                   bool looping = false, bool positional = false);
    struct Loop {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::uint32_t count = 0; // 0 endless
    };
    // Entries are item indices; -1 as 0xFFFFFFFF.
    std::uint32_t Sequence(const std::vector<std::uint32_t>& entries, std::optional<Loop> loop = std::nullopt);
    // (item, value) cases.
    std::uint32_t Switch(std::int32_t index, const std::vector<std::pair<std::int32_t, std::int32_t>>& cases,
                         std::int32_t fallback = -1, bool reevaluates = false);
    struct Choice {
        std::uint32_t item = 0;
        std::int32_t weight = 0; // 16.16 share
        bool mayRepeat = true;
    };
    std::uint32_t Random(const std::vector<Choice>& choices, std::int32_t silenceShare = 0, bool shuffle = false);
    std::uint32_t Layered(const std::vector<std::uint32_t>& children);
    // An event that plays the item; returns the event index.
    std::uint32_t Event(std::uint32_t item, bool music = false, std::int32_t priority = 0);

private:
    std::uint32_t events_ = 0;
};

class RequestKit {
public:
    explicit RequestKit(std::shared_ptr<const Engine::Audio::Assets::Bank> bank);

    Engine::Audio::Requests::Scheduler& Scheduler() { return scheduler_; }
    const std::shared_ptr<const Engine::Audio::Assets::Bank>& Bank() const { return bank_; }

    // A running request with the handle, playing the event (when given).
    Engine::Audio::Requests::Request& Add(std::uint64_t handle, std::optional<std::uint32_t> event = std::nullopt,
                                          Engine::Audio::Requests::Identity identity = {});
    // Starts the item into the request's root slot with a fresh path and the budget; the start's code.
    std::int32_t Start(Engine::Audio::Requests::Request& request, std::uint64_t item, std::uint64_t budget = 64,
                       Engine::Audio::Requests::GraphContext context = {});
    // One frame for every request: advance (finished requests lose their root), arbitrate, refresh.
    void Frame();

private:
    std::shared_ptr<const Engine::Audio::Assets::Bank> bank_;
    Engine::Audio::Requests::Scheduler scheduler_;
    std::vector<std::uint64_t> path_;
};

// The item-table fuzz program's bank: the theme parts of ThemePartsBank (items 0 to 4), then a sequence
// (5), a switch (6), a random list (7), a layered item (8) and a theme (9), over the payload. The table
// fields of the sequence, the switch and the theme are the payload's first fourteen u32 (ItemTableFields).
struct ItemTableFields {
    std::uint32_t sequenceOffset = 0;
    std::uint32_t sequenceCount = 0;
    std::uint32_t sequenceLoop = 0; // bit 0 has a loop; bits 8 to 15 the loop count
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    std::uint32_t switchOffset = 0;
    std::uint32_t switchCount = 0;
    std::uint32_t switchIndex = 0; // bits 0 to 7 the index; bit 8 re-evaluates
    std::uint32_t switchDefault = 0xFFFFFFFFu;
    std::uint32_t themeOffset = 0;
    std::uint32_t themeCount = 0;
    std::uint32_t themeLoopIndex = 0;
    std::uint32_t themeLoopCount = 0;
    std::uint32_t themeTerminal = 0xFFFFFFFFu;
};
inline constexpr std::size_t ItemTableFieldBytes = 14 * 4;
std::shared_ptr<const Engine::Audio::Assets::Bank> ItemTablesBank(int format, std::span<const std::uint8_t> payload);
// The fields followed by the tables (their offsets count from the payload's start).
std::vector<std::uint8_t> ItemTablesPayload(const ItemTableFields& fields, std::span<const std::uint8_t> tables);

// A request placed at the distance from a listener at the origin with a minimum distance of 1, so that
// its distance loss is 20 log10(1 / distance) dB.
void PlaceAt(Engine::Audio::Requests::Request& request, double distance);
// The distance at which the loss is the decibels (below 0).
double DistanceForLoss(double decibels);

} // namespace Karnwick::Testing
