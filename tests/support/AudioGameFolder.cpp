/*
 * Collects a game's sound fixtures in memory and puts them on disk in one go. The adders return
 * the folder itself, so calls chain, and nothing reaches the disk until Write. Write lets the
 * archive writers put out their pairs and then creates the loose files itself.
 */
#include "support/AudioGameFolder.h"

#include <fstream>
#include <stdexcept>

namespace Karnwick::Testing {

AudioGameFolder& AudioGameFolder::Sound(std::string name, std::span<const std::uint8_t> bytes) {
    sound_.Entry(std::move(name), bytes);
    return *this;
}

AudioGameFolder& AudioGameFolder::SoundLocal(std::string name, std::span<const std::uint8_t> bytes) {
    soundLocal_.Entry(std::move(name), bytes);
    return *this;
}

AudioGameFolder& AudioGameFolder::Loose(std::string name, std::span<const std::uint8_t> bytes) {
    loose_.push_back({std::move(name), {bytes.begin(), bytes.end()}});
    return *this;
}

AudioGameFolder& AudioGameFolder::LanguagePack(const std::string& pack, std::string name,
                                               std::span<const std::uint8_t> bytes) {
    // The first use of a pack name creates its archive; later calls add to the same one.
    packs_[pack].Entry(std::move(name), bytes);
    return *this;
}

void AudioGameFolder::Write(const std::filesystem::path& folder) const {
    sound_.Write(folder, "Sound/Sound");
    soundLocal_.Write(folder, "Sound/SoundLocal");
    for (const auto& [pack, archive] : packs_)
        archive.Write(folder / "Languages" / pack, "Sound/SoundLocal");
    for (const auto& [name, bytes] : loose_) {
        const std::filesystem::path path = folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // One check covers a failed open too: the stream then ignores the write and stays failed.
        if (!stream)
            throw std::runtime_error("cannot write fixture " + path.string());
    }
}

} // namespace Karnwick::Testing
