/*
 * Turns a pack's stored block chain into contiguous runs of decoded bytes. Fill drives the work:
 * its first call runs Start, which learns the pack size and loads the first input, and later calls
 * alternate Refill, which tops up the input window, with DecodeBlocks, which appends whole blocks
 * to the output. A position and an end track the unread part of each buffer, and storedLeft_
 * counts the pack bytes not yet taken from the archive. Once ended_ or damaged_ is set, no more
 * blocks are decoded until Reset.
 */
#include "resources/PackStream.h"

#include "archive/BigFile.h"
#include "archive/BlockChain.h"
#include "archive/ReadAhead.h"
#include "core/LittleEndian.h"
#include "core/LoadHooks.h"

#include <algorithm>
#include <cstring>

namespace Engine::Resource {
namespace {

// The output buffer grows in steps of this many bytes.
constexpr std::uint64_t OutputGranule = 0x10000;

// The rules of every block chain: something stored, never more than the raw size, which is at most
// one block.
bool BlockSizesValid(std::uint32_t rawSize, std::uint32_t storedSize) {
    // A raw size of 0 fails too, because the stored size must be at least 1 and no larger than it.
    return storedSize != 0 && storedSize <= rawSize && rawSize <= vur::Archive::MaxBlockRawSize;
}

} // namespace

PackStream::PackStream() = default;
PackStream::~PackStream() = default;

void PackStream::Reset(std::int32_t packSize, std::uint32_t dataOffset, bool compressed) {
    packSize_ = packSize;
    outputEnd_ = outputPosition_ = 0;
    windowFill_ = windowPosition_ = 0;
    storedLeft_ = 0;
    outputCapacity_ = OutputCapacity;
    dataOffset_ = dataOffset;
    compressed_ = compressed;
    started_ = ended_ = damaged_ = false;
    window_.reset();
    output_.reset();
    outputSize_ = 0;
}

std::size_t PackStream::BytesHeld() const {
    return (window_ ? WindowSize : 0) + static_cast<std::size_t>(outputSize_);
}

// Decoding stops as soon as enough bytes wait, often just before the chain's closing zero word.
// Looking ahead for that word lets Drained report the end without another decoding pass.
bool PackStream::EndWordAtWindowPosition() const {
    return compressed_ && window_ && windowFill_ - windowPosition_ >= 4 &&
           LoadU32(window_.get() + windowPosition_) == 0;
}

bool PackStream::Drained() const {
    return started_ && outputPosition_ == outputEnd_ &&
           (ended_ || damaged_ || EndWordAtWindowPosition() ||
            (storedLeft_ == 0 && windowPosition_ >= windowFill_));
}

void PackStream::ReserveOutput(std::uint64_t size, std::uint64_t limit, std::uint32_t keep) {
    if (size <= outputSize_)
        return;
    // Doubling keeps the copies of a growing record linear; the limit keeps the buffer near what the
    // current request can use.
    std::uint64_t grown = std::max<std::uint64_t>(size, std::uint64_t{outputSize_} * 2);
    // With 0x40000 bytes held, a size of 0x48000 and a limit of 0x58000, doubling gives 0x80000,
    // the limit cuts it to 0x58000, and rounding up to the granule makes 0x60000.
    grown = std::min(grown, std::max(size, limit));
    grown = std::min<std::uint64_t>((grown + OutputGranule - 1) / OutputGranule * OutputGranule,
                                    static_cast<std::uint64_t>(OutputCapacity));
    // The old buffer must live until its kept bytes are copied, so both exist for a moment.
    // Pointers into the old one are dead afterwards.
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(grown));
    if (keep > 0)
        std::memcpy(buffer.get(), output_.get(), keep);
    output_ = std::move(buffer);
    outputSize_ = static_cast<std::uint32_t>(grown);
}

bool PackStream::Start(vur::Archive::BigFile& archive) {
    if (!window_)
        window_ = std::make_unique_for_overwrite<std::uint8_t[]>(WindowSize);
    ReserveOutput(1, OutputGranule, 0);
    std::uint8_t* window = window_.get();
    // Four bytes are enough to go on, as they hold the size word; whatever else the first window
    // needs is fetched further down.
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
    // Skips the size word, which counts towards the pack size but is not part of the chain.
    windowPosition_ = 4;
    // Bytes read past the end of a small pack are left out of the window. A size of 0x1004 fills
    // 0x1004 and leaves nothing stored; a size of 0x50000 fills 0x20000 and leaves 0x30000 for
    // Refill.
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
    DecodeBlocks(DecodeAhead);
    Core::LoadingScreen::CallPumpHook();
    return true;
}

// For a block chain, true means that decoding can get somewhere without more input: a whole block,
// the end word, or sizes already known to be bad. False sends Fill to Refill first.
bool PackStream::WindowHoldsBlock() const {
    const std::uint32_t left = windowFill_ - windowPosition_;
    if (!compressed_)
        return left > 0x1FFFF;
    if (left < 4)
        return false;
    const std::uint8_t* block = window_.get() + windowPosition_;
    const std::uint32_t raw = LoadU32(block);
    if (raw == 0)
        return true; // the end word
    if (left < 8)
        return false;
    const std::uint32_t stored = LoadU32(block + 4) & 0x7FFFFFFFu;
    if (!BlockSizesValid(raw, stored))
        return true; // damage, seen by the decoding without reading further
    return left - 8 >= stored;
}

bool PackStream::Refill(vur::Archive::BigFile& archive) {
    std::uint8_t* window = window_.get();
    const std::uint32_t remaining = windowFill_ - windowPosition_;
    // The unread tail may overlap its new place, hence memmove. The window is larger than the
    // biggest valid block with its 8-byte header, so a block cut off at the end always fits once
    // moved to the front.
    std::memmove(window, window + windowPosition_, remaining);
    // With 0x8000 bytes unread and 0x30000 still stored, the free 0x38000 bytes take all 0x30000.
    const std::uint32_t more = std::min(WindowSize - remaining, storedLeft_);
    if (more > 0 && archive.Read(more, window + remaining, more) < more)
        return false;
    storedLeft_ -= more;
    windowFill_ = remaining + more;
    windowPosition_ = 0;
    return true;
}

std::uint32_t PackStream::DecodeBlocks(std::uint32_t wanted) {
    if (!compressed_ || ended_ || damaged_ || !window_)
        return 0;
    const std::uint8_t* window = window_.get();
    // What this pass may leave in the output at most: the wanted bytes and the one block that passes them.
    const std::uint64_t limit =
        std::min<std::uint64_t>(std::uint64_t{outputPosition_} + wanted + vur::Archive::MaxBlockRawSize,
                                static_cast<std::uint64_t>(outputCapacity_));
    // Progress is kept in locals and committed after the loop, so every way out, damage included,
    // keeps the blocks decoded before it.
    std::uint32_t position = windowPosition_;
    std::uint64_t decoded = 0;
    bool sawEnd = false;
    while (position < windowFill_) {
        // Tested between blocks only, so the last block may overshoot: with 0x40000 wanted and
        // blocks of 0x1FFFF, two fall just short and a third is decoded.
        if (outputEnd_ + decoded - outputPosition_ >= wanted)
            break;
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
        // Checked before anything is sized for the block.
        if (!BlockSizesValid(raw, stored)) {
            damaged_ = true;
            break;
        }
        // The block is cut off by the window's end; position stays on its header so that it is
        // decoded whole after a refill.
        if (left - 8 < stored)
            break;
        // The block stays in the window until handed-out bytes have been dropped from the output
        // and there is room for it.
        if (raw > static_cast<std::uint64_t>(outputCapacity_) - outputEnd_ - decoded)
            break;
        const auto end = static_cast<std::uint32_t>(outputEnd_ + decoded);
        ReserveOutput(std::uint64_t{end} + raw, limit, end);
        // Taken after ReserveOutput, which may have replaced the buffer.
        std::uint8_t* destination = output_.get() + end;
        const std::uint8_t* source = window + position + 8;
        // Equal sizes mark a block stored as it is; anything smaller is decompressed.
        if (stored == raw) {
            std::memcpy(destination, source, raw);
        } else if (!vur::Archive::DecompressBlock(source, storedWord, destination, raw)) {
            // The failed block may have written part of its output, but decoded does not include
            // it, so those bytes are never handed out.
            damaged_ = true;
            break;
        }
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
        // Waiting bytes move to the front so that the request is contiguous across block borders.
        // This overwrites bytes handed out earlier, which is why their pointers end with the next
        // Fill.
        const std::uint32_t kept = outputEnd_ - outputPosition_;
        if (kept > 0)
            std::memmove(output_.get(), output_.get() + outputPosition_, kept);
        outputEnd_ = kept;
        outputPosition_ = 0;
        // A request for 100 bytes still decodes about 256 KiB, so the small requests after it are
        // served from the output alone.
        const std::uint32_t wanted = std::max(n, DecodeAhead);
        // One window may not yield n bytes, so a large record takes several passes. When a pass
        // fails, the bytes decoded so far stay waiting and can still serve a smaller request.
        while (outputEnd_ < n) {
            if (ended_ || damaged_)
                return nullptr;
            if (!WindowHoldsBlock() && !Refill(archive))
                return nullptr;
            const std::uint32_t before = windowPosition_;
            Core::LoadingScreen::CallPumpHook();
            const std::uint32_t decoded = DecodeBlocks(wanted);
            // Guards against looping forever on input that cannot advance. An end word decodes
            // nothing but does move the window position, so it goes round once more and stops at
            // the ended_ test.
            if (decoded == 0 && windowPosition_ == before) {
                // Nothing is left to read, so a chain that breaks off without its end word counts
                // as ended.
                if (storedLeft_ == 0)
                    ended_ = true;
                return nullptr;
            }
        }
    }
    const std::uint8_t* result = output_.get() + outputPosition_;
    outputPosition_ += n;
    return result;
}

} // namespace Engine::Resource
