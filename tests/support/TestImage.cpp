#include "support/TestImage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

namespace Karnwick::Testing {
namespace {

std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xFFFFFFFFu) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& body) {
    PutBigEndian(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBigEndian(out, PngCrc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

// A zlib stream of stored deflate blocks.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        out.push_back(at + n == raw.size() ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

} // namespace

TestImage::TestImage(int width, int height, std::uint32_t background)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      rgb_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3) {
    for (std::size_t i = 0; i < rgb_.size(); i += 3) {
        rgb_[i] = static_cast<std::uint8_t>(background >> 16);
        rgb_[i + 1] = static_cast<std::uint8_t>(background >> 8);
        rgb_[i + 2] = static_cast<std::uint8_t>(background);
    }
}

void TestImage::Plot(int x, int y, std::uint32_t rgb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
    rgb_[i] = static_cast<std::uint8_t>(rgb >> 16);
    rgb_[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
    rgb_[i + 2] = static_cast<std::uint8_t>(rgb);
}

void TestImage::Frame(int x0, int y0, int x1, int y1, std::uint32_t rgb) {
    for (int x = x0; x <= x1; ++x) {
        Plot(x, y0, rgb);
        Plot(x, y1, rgb);
    }
    for (int y = y0; y <= y1; ++y) {
        Plot(x0, y, rgb);
        Plot(x1, y, rgb);
    }
}

std::uint32_t TestImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
    return (std::uint32_t{rgb_[i]} << 16) | (std::uint32_t{rgb_[i + 1]} << 8) | rgb_[i + 2];
}

std::vector<std::uint8_t> TestImage::EncodePng() const {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(width_));
    PutBigEndian(header, static_cast<std::uint32_t>(height_));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter choice, no interlace
    PutChunk(out, "IHDR", header);
    std::vector<std::uint8_t> raw;
    const std::size_t row = static_cast<std::size_t>(width_) * 3;
    raw.reserve((row + 1) * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        raw.push_back(0); // no filter
        const auto begin = rgb_.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y));
        raw.insert(raw.end(), begin, begin + static_cast<std::ptrdiff_t>(row));
    }
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

std::filesystem::path TestImageFolder() {
    if (const char* folder = std::getenv("KARNWICK_TEST_IMAGES"); folder && *folder)
        return folder;
    return std::filesystem::temp_directory_path() / "karnwick-test-images";
}

std::filesystem::path TestImage::Save(std::string_view name) const {
    const std::filesystem::path folder = TestImageFolder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path path = folder / std::string(name);
    const std::vector<std::uint8_t> bytes = EncodePng();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

} // namespace Karnwick::Testing
