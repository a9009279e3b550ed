/*
 * Turns a captured frame into a JPEG file. Deliver hands the image to the installed receiver or to
 * Save, which encodes the whole picture in memory through ToRgb24 and EncodeRgb before it touches
 * the disk. The encoder writes to a byte list through an SDL stream whose callbacks find their
 * JpegSink in the stream's user data. The receiver, clock and file counter are globals without a
 * lock.
 */
#include "render/Screenshot.h"

#include "core/Files.h"
#include "core/Log.h"
#include "core/RendererSelection.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

namespace Engine::Render {
namespace {

ScreenshotReceiver screenshotReceiver = nullptr;
std::uint64_t screenshotCounter = 0;

bool ReadLocalTime(ScreenshotTime& out) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return false;
    const auto sinceEpoch = now.time_since_epoch();
    // Floor rather than truncation keeps the result in 0 to 999 even before the epoch: -0.25 s
    // floors to -1 s and leaves 750 ms.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
        sinceEpoch - std::chrono::floor<std::chrono::seconds>(sinceEpoch));
    // std::tm counts years from 1900 and months from 0.
    out = {local.tm_year + 1900,
           local.tm_mon + 1,
           local.tm_mday,
           local.tm_hour,
           local.tm_min,
           local.tm_sec,
           static_cast<int>(milliseconds.count())};
    return true;
}

ScreenshotClock screenshotClock = ReadLocalTime;

// The JPEG encoder's output stream: appends to a byte list; after a failed append every write fails.
struct JpegSink {
    std::vector<std::uint8_t>* out = nullptr;
    bool failed = false;
};

// SDL's C code calls this, so no exception may leave it: a failed append becomes a stream error,
// and failed stays set so that no later write can leave a gap in the data.
size_t SinkWrite(SDL_RWops* stream, const void* data, size_t size, size_t count) {
    auto* sink = static_cast<JpegSink*>(stream->hidden.unknown.data1);
    if (sink->failed)
        return 0;
    const std::size_t bytes = size * count;
    try {
        const auto* first = static_cast<const std::uint8_t*>(data);
        sink->out->insert(sink->out->end(), first, first + bytes);
    } catch (const std::exception&) {
        sink->failed = true;
        SDL_Error(SDL_EFWRITE);
        return 0;
    }
    // SDL expects the number of objects written, not bytes.
    return count;
}

Sint64 SinkSize(SDL_RWops* stream) {
    return static_cast<Sint64>(static_cast<JpegSink*>(stream->hidden.unknown.data1)->out->size());
}

// The list only grows at its end, so the position is always its size. Offset and origin are
// ignored, which still answers SDL_RWtell correctly.
Sint64 SinkSeek(SDL_RWops* stream, Sint64, int) {
    return SinkSize(stream);
}

size_t SinkRead(SDL_RWops*, void*, size_t, size_t) {
    return 0;
}

// Frees the stream alone; the sink is a local of EncodeRgb and the byte list belongs to the
// caller.
int SinkClose(SDL_RWops* stream) {
    SDL_FreeRW(stream);
    return 0;
}

bool EncodeRgb(std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
               std::vector<std::uint8_t>& out) {
    // The surface borrows the pixels without copying them, so rgb must not be resized or freed
    // before the surface is.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), static_cast<int>(width), static_cast<int>(height), 24,
                                           static_cast<int>(width * 3), SDL_PIXELFORMAT_RGB24);
    SDL_RWops* stream = SDL_AllocRW();
    JpegSink sink{&out, false};
    bool encoded = false;
    if (surface && stream) {
        stream->type = SDL_RWOPS_UNKNOWN;
        stream->hidden.unknown.data1 = &sink;
        stream->size = SinkSize;
        stream->seek = SinkSeek;
        stream->read = SinkRead;
        stream->write = SinkWrite;
        stream->close = SinkClose;
        // The 0 tells SDL_image not to close the stream, which this function keeps ownership of.
        encoded = IMG_SaveJPG_RW(surface, stream, 0, 100) == 0;
    }
    if (stream)
        SDL_RWclose(stream);
    if (surface)
        SDL_FreeSurface(surface);
    return encoded && !sink.failed && !out.empty();
}

// A 32-bit pixel (read little-endian) as red, green, blue in the low three bytes, in memory order.
std::uint32_t SwapToRgb(std::uint32_t bgra) {
    // Bytes 11 22 33 FF (blue, green, red, alpha) load as FF332211, swap to 112233FF and shift to
    // 00112233, so red 33 is lowest. The shift also drops alpha.
    return __builtin_bswap32(bgra) >> 8;
}

std::uint32_t KeepRgb(std::uint32_t rgba) {
    // Alpha must go, because PackRow ORs the next pixel into the top byte.
    return rgba & 0xFFFFFFu;
}

// Goes through memcpy because neither the captured rows nor the three-byte output positions need
// be aligned to four bytes.
std::uint32_t LoadWord(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

void StoreWord(std::uint8_t* bytes, std::uint32_t word) {
    std::memcpy(bytes, &word, 4);
}

// One row of 32-bit pixels packed to three bytes each: four pixels at a time as three whole words, then
// the rest byte by byte. Returns the end of the written row.
template <class Convert>
std::uint8_t* PackRow(const std::uint8_t* pixel, std::uint32_t width, std::uint8_t* target, Convert convert) {
    std::uint32_t column = 0;
    for (; column + 4 <= width; column += 4, pixel += 16, target += 12) {
        const std::uint32_t a = convert(LoadWord(pixel));
        const std::uint32_t b = convert(LoadWord(pixel + 4));
        const std::uint32_t c = convert(LoadWord(pixel + 8));
        const std::uint32_t d = convert(LoadWord(pixel + 12));
        // Relies on a zero top byte in each converted pixel. With a = 030201 and b = 060504 the
        // first word is 04030201, stored as 01 02 03 04, and the second word starts with 05 06.
        StoreWord(target, a | b << 24);
        StoreWord(target + 4, b >> 8 | c << 16);
        StoreWord(target + 8, c >> 16 | d << 8);
    }
    // Single bytes here, because a whole-word store for the last pixel of the image would write
    // one byte past the buffer.
    for (; column < width; ++column, pixel += 4, target += 3) {
        const std::uint32_t rgb = convert(LoadWord(pixel));
        target[0] = static_cast<std::uint8_t>(rgb);
        target[1] = static_cast<std::uint8_t>(rgb >> 8);
        target[2] = static_cast<std::uint8_t>(rgb >> 16);
    }
    return target;
}

} // namespace

bool ScreenshotImage::ToRgb24(std::vector<std::uint8_t>& out) const {
    std::uint64_t bytesPerPixel = 0;
    if (pixelFormat == 0 || pixelFormat == 1)
        bytesPerPixel = 4;
    else if (pixelFormat == 2 || pixelFormat == 3)
        bytesPerPixel = 2;
    else
        return false;
    // JPEG stores each dimension in 16 bits, hence the limit of 65535.
    if (!pixels || width == 0 || height == 0 || width > 65535 || height > 65535)
        return false;
    // Worked out in 64 bits so the test itself cannot wrap. 30000 by 30000 passes the side limits
    // but is refused here.
    if (std::uint64_t{width} * (3 * std::uint64_t{height} + 24) + 24 > 2147483647u)
        return false;
    const std::uint64_t rowBytes = bytesPerPixel * width;
    // The last row needs no padding up to pitch. For 8-byte rows, pitch 16 and height 3, 40 bytes
    // pass since 32 / 16 = 2, but 39 give 1 and fail. The first two tests keep the division from a
    // zero pitch and the subtraction from wrapping.
    if (pitch < rowBytes || byteSize < rowBytes || (byteSize - rowBytes) / pitch < height - 1u)
        return false;
    out.resize(std::size_t{width} * height * 3);
    std::uint8_t* target = out.data();
    const auto* source = static_cast<const std::uint8_t*>(pixels);
    for (std::uint32_t row = 0; row < height; ++row, source += pitch) {
        const std::uint8_t* pixel = source;
        switch (pixelFormat) {
        case 0:
            target = PackRow(pixel, width, target, SwapToRgb);
            break;
        case 1:
            target = PackRow(pixel, width, target, KeepRgb);
            break;
        default: {
            // Format 2 has six green bits and red from bit 11; format 3 has five green bits and
            // red from bit 10, and its top bit is ignored.
            const bool wideGreen = pixelFormat == 2;
            for (std::uint32_t column = 0; column < width; ++column, pixel += 2, target += 3) {
                const std::uint32_t v = pixel[0] | (std::uint32_t{pixel[1]} << 8);
                // Scales so that 0 stays 0 and 31 becomes 255; 16 gives 4080 / 31 = 131, rounded
                // down.
                target[0] = static_cast<std::uint8_t>(((v >> (wideGreen ? 11 : 10)) & 31) * 255 / 31);
                target[1] = static_cast<std::uint8_t>(wideGreen ? ((v >> 5) & 63) * 255 / 63
                                                                : ((v >> 5) & 31) * 255 / 31);
                target[2] = static_cast<std::uint8_t>((v & 31) * 255 / 31);
            }
            break;
        }
        }
    }
    return true;
}

bool ScreenshotImage::EncodeJpeg(std::vector<std::uint8_t>& out) const {
    std::vector<std::uint8_t> rgb;
    if (!ToRgb24(rgb))
        return false;
    // The sink only appends, so old bytes must go first. When the conversion fails, out is left as
    // it was.
    out.clear();
    return EncodeRgb(rgb, width, height, out);
}

bool ScreenshotImage::Save() const {
    try {
        std::vector<std::uint8_t> jpeg;
        // Encoding comes first, so an image that cannot be encoded creates no folder and uses up
        // no number.
        if (!EncodeJpeg(jpeg)) {
            Log::Warn("render: F12 JPEG encoding failed");
            return false;
        }
        const std::filesystem::path folder = Files::ResolvePath("screenshots");
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            Log::Warn("render: F12 could not create screenshots directory");
            return false;
        }
        ScreenshotTime time;
        if (!screenshotClock(time)) {
            Log::Warn("render: F12 could not read local time");
            return false;
        }
        const Files::WriteBuffer buffer{jpeg.data(), jpeg.size()};
        for (;;) {
            // The number advances with every try, whether or not the write succeeds. The time
            // stays fixed in this loop, so the new number alone makes the next name differ after a
            // clash.
            const std::uint64_t number = screenshotCounter++;
            char name[96];
            std::snprintf(name, sizeof name, "Tessaloy_%04d%02d%02d_%02d%02d%02d_%03d_%03llu.jpg", time.year,
                          time.month, time.day, time.hour, time.minute, time.second, time.millisecond,
                          static_cast<unsigned long long>(number));
            const Files::WriteResult result = Files::WriteNewFile(folder / name, {&buffer, 1});
            if (result == Files::WriteResult::AlreadyExists)
                continue;
            if (result != Files::WriteResult::Written) {
                Log::Warn("render: F12 could not write JPEG file");
                return false;
            }
            Log::InfoFormatted("render: screenshot saved - screenshots/%s (%ux%u)", name, width, height);
            return true;
        }
    } catch (const std::exception& error) {
        Log::WarnFormatted("render: F12 screenshot failed: %s", error.what());
        return false;
    }
}

void ScreenshotImage::Deliver(const ScreenshotImage& image) {
    // Save's result can be dropped because it logs its own failures.
    if (screenshotReceiver)
        screenshotReceiver(image);
    else
        image.Save();
}

// Passing null brings back the file writer; passing the returned value restores the earlier
// receiver.
ScreenshotReceiver SetScreenshotReceiver(ScreenshotReceiver next) {
    const ScreenshotReceiver previous = screenshotReceiver;
    screenshotReceiver = next;
    return previous;
}

bool& ScreenshotRequested() {
    return Flags().screenshotRequest;
}

ScreenshotClock SetScreenshotClock(ScreenshotClock next) {
    const ScreenshotClock previous = screenshotClock;
    // Null selects ReadLocalTime, so Save can call the clock without a check.
    screenshotClock = next ? next : ReadLocalTime;
    return previous;
}

// Returned by reference, so assigning to it sets the number the next file name tries.
std::uint64_t& ScreenshotCounter() {
    return screenshotCounter;
}

} // namespace Engine::Render
