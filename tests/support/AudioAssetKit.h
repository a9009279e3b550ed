// What the audio asset tests, the demo folder, the fuzz seeds and the benchmark share: a PCM tone, a bank
// with a looping tone event, an event of a tone streamed from a file, the file set of a game folder's sound
// archives, and a catalog driven until its bank sets settle.
#pragma once

#include "audio/assets/Catalog.h"
#include "audio/assets/Files.h"
#include "support/AudioBankWriter.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// Mono 16-bit PCM: frames of a sine of the frequency at the rate.
std::vector<std::uint8_t> PcmTone(double hertz, std::uint32_t rate, std::uint32_t frames);

// A bank whose event plays a looping tone at its own pitch: a play node on a 16-bit mono PCM item whose whole
// data is its loop region, held in segment 2. 440 Hz at 44000 Hz loops after 100 frames without a seam.
AudioBankWriter ToneBank(int format, std::uint32_t eventId, double hertz = 440.0, std::uint32_t rate = 44000,
                         std::uint32_t frames = 4400);

// Adds an event that plays a looping 16-bit mono tone at 44000 Hz read from the named file of the game's
// "sound/" files (a streamed event), through a sample item that becomes the bank's item of the given index;
// the file holds 4400 frames (StreamedToneFrames), e.g. PcmTone(440.0, 44000, StreamedToneFrames).
inline constexpr std::uint32_t StreamedToneFrames = 4400;
void AddStreamedTone(AudioBankWriter& bank, std::uint32_t eventId, std::uint32_t item,
                     const std::string& fileName);

// The index of an audio archive pair; throws when it does not read.
std::shared_ptr<const Engine::Audio::Assets::Archive> ReadAudioArchive(const std::filesystem::path& fat,
                                                                       const std::filesystem::path& big);
// The game folder's file set: loose files in the folder, then the "Sound" and "SoundLocal" archives.
std::shared_ptr<const Engine::Audio::Assets::Files> GameFolderFiles(const std::filesystem::path& folder);

// Applies the catalog's changes until none of the bank sets (the project's when none are named) is
// loading or unloading, or five seconds pass; every bank released on the way, in order.
std::vector<std::shared_ptr<const Engine::Audio::Assets::Bank>>
SettleCatalog(Engine::Audio::Assets::Catalog& catalog, const std::vector<std::string>& sets = {});

} // namespace Karnwick::Testing
