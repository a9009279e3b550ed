// A game folder's sound files: the "Sound" and "SoundLocal" archive pairs under "Sound", loose files
// that override them, and language packs under "Languages" with their own "SoundLocal" pair.
//
//   AudioGameFolder game;
//   game.Sound("sound/gamesnd.sp0", project).Sound("sound/common.sb0", bank);
//   game.SoundLocal("sound/english/voices.sb0", voices);
//   game.LanguagePack("Extra", "sound/french/voices.sb0", french);
//   game.Write(folder);
#pragma once

#include "support/AudioArchiveWriter.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class AudioGameFolder {
public:
    AudioGameFolder& Sound(std::string name, std::span<const std::uint8_t> bytes);
    AudioGameFolder& SoundLocal(std::string name, std::span<const std::uint8_t> bytes);
    // A file below the game folder, by its relative path.
    AudioGameFolder& Loose(std::string name, std::span<const std::uint8_t> bytes);
    // An entry of the language pack's "SoundLocal" pair ("Languages/<pack>/Sound/SoundLocal").
    AudioGameFolder& LanguagePack(const std::string& pack, std::string name,
                                  std::span<const std::uint8_t> bytes);

    // The archives as they are written, for tests that damage one.
    AudioArchiveWriter& SoundArchive() { return sound_; }
    AudioArchiveWriter& SoundLocalArchive() { return soundLocal_; }

    void Write(const std::filesystem::path& folder) const;

private:
    AudioArchiveWriter sound_;
    AudioArchiveWriter soundLocal_;
    std::map<std::string, AudioArchiveWriter> packs_;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> loose_;
};

} // namespace Karnwick::Testing
