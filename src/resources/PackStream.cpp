#include "resources/PackStream.h"

#include "archive/BigFile.h"
#include "archive/BlockChain.h"
#include "archive/ReadAhead.h"
#include "core/LittleEndian.h"
#include "core/LoadHooks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace Engine::Resource {
namespace {

// Shared by every pack stream (one pack is streamed at a time).
std::array<std::uint8_t, PackStream::WindowSize>& Window() {
    static std::array<std::uint8_t, PackStream::WindowSize> window;
    return window;
}

// The output buffer grows on demand up to the output capacity, keeping its contents.
std::vector<std::uint8_t>& Output() {
    static std::vector<std::uint8_t> output;
    return output;
}

bool EnsureOutput(std::uint64_t size) {
    std::vector<std::uint8_t>& output = Output();
    if (size <= output.size())
        return true;
    if (size > static_cast<std::uint64_t>(PackStream::OutputCapacity))
        return false;
    const std::uint64_t grown =
        std::max<std::uint64_t>(size, std::min<std::uint64_t>(output.size() * 2, PackStream::OutputCapacity));
    output.resize(static_cast<std::size_t>(std::max<std::uint64_t>(grown, 0x100000)));
    return true;
}

} // namespace

void PackStream::Reset(std::int32_t packSize, std::uint32_t dataOffset, bool compressed) {
    packSize_ = packSize;
    outputEnd_ = outputPosition_ = 0;
    windowFill_ = windowPosition_ = 0;
    storedLeft_ = 0;
    outputCapacity_ = OutputCapacity;
    dataOffset_ = dataOffset;
    compressed_ = compressed;
    started_ = ended_ = false;
}

bool PackStream::Drained() const {
    return started_ && outputPosition_ == outputEnd_ &&
           (ended_ || (storedLeft_ == 0 && windowPosition_ >= windowFill_));
}

bool PackStream::Start(vur::Archive::BigFile& archive) {
    if (!EnsureOutput(1))
        return false;
    std::uint8_t* window = Window().data();
    const std::uint32_t got = archive.Read(4, window, FirstReadSize);
    if (got < 4)
        return false;
    std::uint32_t size = packSize_ >= 0 ? static_cast<std::uint32_t>(packSize_) : 0;
    if (packSize_ < 0) {
        // The entry's size word: its stored length, plus the word itself. Never negative.
        size = (LoadU32(window) & 0x7FFFFFFFu) + 4;
        packSize_ = static_cast<std::int32_t>(size);
    }
    if (vur::Archive::BigFile::StreamingState* streaming = archive.Streaming()) {
        std::lock_guard guard(streaming->Mutex());
        if (streaming->IsActive())
            streaming->SetStreamEnd(streaming->StreamStart() + size);
    }
    windowPosition_ = 4;
    windowFill_ = std::min(size, FirstReadSize);
    if (windowFill_ < 4)
        return false;
    storedLeft_ = size - windowFill_;
    outputEnd_ = outputPosition_ = 0;
    if (got < windowFill_) {
        const std::uint32_t rest = windowFill_ - got;
        if (archive.Read(rest, window + got, rest) < rest)
            return false;
    }
    started_ = true;
    Core::LoadingScreen::CallPumpHook();
    DecodeBlocks();
    Core::LoadingScreen::CallPumpHook();
    return true;
}

bool PackStream::WindowHoldsBlock() const {
    const std::uint32_t left = windowFill_ - windowPosition_;
    if (!compressed_)
        return left > 0x1FFFF;
    if (left < 4)
        return false;
    const std::uint8_t* block = Window().data() + windowPosition_;
    if (LoadU32(block) == 0)
        return true; // the end word
    if (left < 8)
        return false;
    return left - 8 >= (LoadU32(block + 4) & 0x7FFFFFFFu);
}

bool PackStream::Refill(vur::Archive::BigFile& archive) {
    std::uint8_t* window = Window().data();
    const std::uint32_t remaining = windowFill_ - windowPosition_;
    std::memmove(window, window + windowPosition_, remaining);
    const std::uint32_t more = std::min(WindowSize - remaining, storedLeft_);
    if (more > 0 && archive.Read(more, window + remaining, more) < more)
        return false;
    storedLeft_ -= more;
    windowFill_ = remaining + more;
    windowPosition_ = 0;
    return true;
}

std::uint32_t PackStream::DecodeBlocks() {
    if (!compressed_ || ended_)
        return 0;
    const std::uint8_t* window = Window().data();
    std::uint32_t position = windowPosition_;
    std::uint64_t decoded = 0;
    bool sawEnd = false;
    while (position < windowFill_) {
        const std::uint32_t left = windowFill_ - position;
        if (left < 4)
            break;
        const std::uint32_t raw = LoadU32(window + position);
        if (raw == 0) {
            position += 4;
            sawEnd = true;
            break;
        }
        if (left < 8)
            break;
        const std::uint32_t storedWord = LoadU32(window + position + 4);
        const std::uint32_t stored = storedWord & 0x7FFFFFFFu;
        if (left - 8 < stored)
            break;
        if (static_cast<std::uint64_t>(raw) >
            static_cast<std::uint64_t>(outputCapacity_) - outputEnd_ - decoded)
            break;
        if (stored > raw)
            return 0;
        if (!EnsureOutput(outputEnd_ + decoded + raw))
            break;
        std::uint8_t* destination = Output().data() + outputEnd_ + decoded;
        const std::uint8_t* source = window + position + 8;
        if (stored == raw)
            std::memcpy(destination, source, raw);
        else if (!vur::Archive::DecompressBlock(source, storedWord, destination, raw))
            return 0;
        decoded += raw;
        position += 8 + stored;
        Core::LoadingScreen::CallPumpHook();
    }
    outputEnd_ += static_cast<std::uint32_t>(decoded);
    windowPosition_ = position;
    if (sawEnd)
        ended_ = true;
    return static_cast<std::uint32_t>(decoded);
}

const std::uint8_t* PackStream::Fill(vur::Archive::BigFile& archive, std::uint32_t n) {
    if (!started_ && !Start(archive))
        return nullptr;
    if (n > static_cast<std::uint32_t>(outputCapacity_))
        return nullptr;
    if (outputEnd_ - outputPosition_ < n) {
        std::vector<std::uint8_t>& output = Output();
        const std::uint32_t kept = outputEnd_ - outputPosition_;
        if (kept > 0)
            std::memmove(output.data(), output.data() + outputPosition_, kept);
        outputEnd_ = kept;
        outputPosition_ = 0;
        while (outputEnd_ < n) {
            if (ended_)
                return nullptr;
            if (!WindowHoldsBlock() && !Refill(archive))
                return nullptr;
            const std::uint32_t before = windowPosition_;
            Core::LoadingScreen::CallPumpHook();
            const std::uint32_t decoded = DecodeBlocks();
            if (decoded == 0 && windowPosition_ == before) {
                if (storedLeft_ == 0)
                    ended_ = true;
                return nullptr;
            }
        }
    }
    const std::uint8_t* result = Output().data() + outputPosition_;
    outputPosition_ += n;
    return result;
}

} // namespace Engine::Resource
