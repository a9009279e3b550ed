/*
 * Turns each seed into one file, in a folder named after its program. The overloads differ only in
 * how they prepare the bytes: text is viewed as bytes without conversion, and Add puts the choice
 * byte last, after which all of them end in Write. Write makes the folder when needed and throws
 * if the stream has failed, so the count rises only past that check.
 */
#include "seeds/SeedWriter.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace Karnwick::Fuzz {

void SeedWriter::Add(std::string_view program, std::string_view name, std::span<const std::uint8_t> bytes,
                     std::uint8_t choice) {
    // The span is read-only, so the choice byte goes onto a copy; empty data still gives a
    // one-byte seed.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    input.push_back(choice);
    Write(program, name, input);
}

void SeedWriter::Add(std::string_view program, std::string_view name, std::string_view text,
                     std::uint8_t choice) {
    Add(program, name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), choice);
}

void SeedWriter::AddWhole(std::string_view program, std::string_view name,
                          std::span<const std::uint8_t> bytes) {
    Write(program, name, bytes);
}

void SeedWriter::AddWhole(std::string_view program, std::string_view name, std::string_view text) {
    Write(program, name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void SeedWriter::Write(std::string_view program, std::string_view name, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder = root_ / std::string(program);
    std::filesystem::create_directories(folder);
    // Truncating means a repeated name replaces the earlier seed, though both writes are counted.
    std::ofstream stream(folder / std::string(name), std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!stream)
        throw std::runtime_error("cannot write seed " + (folder / std::string(name)).string());
    ++count_;
}

} // namespace Karnwick::Fuzz
