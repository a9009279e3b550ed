/*
 * Serves byte ranges of a sound part, straight from resident memory or through a short list of
 * chunk reads. ReadPartBytes and ReadPartSpan check the range first, then ask Fetch for the chunk
 * that holds the offset and turn the request's state into a step status. Nothing here blocks, so a
 * caller that gets Waiting asks again later. Streamed data pointers point into a request's bytes
 * or the scratch buffer, so later fetches can end their life.
 */
#include "audio/decode/BlockQueue.h"

#include "audio/streaming/Reader.h"

#include <algorithm>
#include <cstring>

namespace Engine::Audio::Decode {

namespace {

// The offset is tested before the subtraction, so the unsigned difference cannot wrap, and no sum
// of offset and size can overflow.
bool StreamedInsideItsFile(const Assets::PartSource& source) {
    return !source.residentData && source.streamFile && source.offset <= source.streamFile->size &&
           source.size <= source.streamFile->size - source.offset;
}

// The length of what holds the part: the resident bytes, else the stream file.
bool InsideItsData(const Assets::PartSource& source) {
    // Reads the stream file when there is no resident data, so callers must first rule out a
    // source that has neither.
    const std::uint64_t length = source.residentData ? source.residentData->size() : source.streamFile->size;
    return source.offset <= length && source.size <= length - source.offset;
}

} // namespace

std::shared_ptr<Streaming::Request> BlockQueue::Fetch(const Assets::PartSource& source,
                                                      std::uint64_t offset) {
    if (!StreamedInsideItsFile(source) || offset >= source.size)
        return nullptr;
    // Rounds down within the part, not within the file: part offset 70000 gives chunk start 65536,
    // wherever the part lies in its file.
    const std::uint64_t chunkStart = offset / ChunkBytes * ChunkBytes;
    const std::uint64_t fileOffset = source.offset + chunkStart;
    // The last chunk stops at the part's end: a part of 70000 bytes has a chunk of 4464 bytes at
    // 65536.
    const auto size =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(source.size - chunkStart, ChunkBytes));
    // An entry cut short by the end of one part must not serve a longer read at the same file
    // offset, hence the size test. Failed requests match too, so a failure is seen again until its
    // entry is pushed out.
    for (const Entry& entry : entries_)
        if (entry.file == source.streamFile && entry.fileOffset == fileOffset && entry.size >= size)
            return entry.request;
    // The oldest entry goes, however recently it was used. Its request lives on only while someone
    // else holds the pointer.
    if (entries_.size() >= MaxEntries)
        entries_.pop_front();
    std::shared_ptr<Streaming::Request> request = Streaming::QueueRead(source.streamFile, fileOffset, size);
    // A refused read is not stored. As an entry it would be found by later calls as a failure, and
    // the read would not be tried again.
    if (request->State() == Streaming::RequestState::Failed &&
        request->result == Streaming::RequestResult::QueueFull)
        return nullptr;
    entries_.push_back(Entry{source.streamFile, fileOffset, size, request});
    return request;
}

void BlockQueue::Prefetch(const Assets::PartSource& source, std::uint64_t offset) {
    Fetch(source, offset);
    // The start of the following chunk: offset 40000 gives 65536.
    const std::uint64_t next = offset / ChunkBytes * ChunkBytes + ChunkBytes;
    if (next < source.size)
        Fetch(source, next);
}

PartBytes ReadPartBytes(BlockQueue& queue, const Assets::PartSource& source, std::uint64_t offset,
                        std::uint64_t length) {
    constexpr PartBytes Invalid{StepStatus::Invalid, nullptr};
    constexpr PartBytes Waiting{StepStatus::Waiting, nullptr};
    // Must come before InsideItsData, which reads the stream file when there is no resident data.
    if (!source.residentData && !source.streamFile)
        return Invalid;
    // The cap of one chunk on the length means that a range touches at most two chunks, which the
    // join below relies on.
    if (offset > source.size || length > source.size - offset || length > ChunkBytes ||
        !InsideItsData(source))
        return Invalid;
    if (length == 0)
        return {StepStatus::Done, nullptr};
    if (source.residentData)
        return {StepStatus::Done, source.residentData->data() + source.offset + offset};

    const std::shared_ptr<Streaming::Request> first = queue.Fetch(source, offset);
    // The range is already checked and not empty, so a null request can only mean a full reader
    // queue, which is worth another try.
    if (!first || first->State() == Streaming::RequestState::Queued)
        return Waiting;
    if (first->State() == Streaming::RequestState::Failed)
        return Invalid;
    // For 16 bytes at offset 32760 with full chunks, within is 32760 and 8 bytes are available, so
    // the other 8 come from the chunk at 32768.
    const std::uint64_t within = offset % ChunkBytes;
    if (first->bytes.size() < within)
        return Invalid;
    const std::uint64_t available = first->bytes.size() - within;
    if (available >= length)
        return {StepStatus::Done, first->bytes.data() + within};

    // This fetch may push the first chunk's entry out of the queue; the local pointer keeps its
    // bytes alive for the copy.
    const std::shared_ptr<Streaming::Request> second = queue.Fetch(source, offset + available);
    if (!second || second->State() == Streaming::RequestState::Queued)
        return Waiting;
    if (second->State() == Streaming::RequestState::Failed || second->bytes.size() < length - available)
        return Invalid;
    std::vector<std::uint8_t>& scratch = queue.Scratch();
    scratch.resize(length);
    std::memcpy(scratch.data(), first->bytes.data() + within, available);
    std::memcpy(scratch.data() + available, second->bytes.data(), length - available);
    return {StepStatus::Done, scratch.data()};
}

// Gives what one chunk holds instead of joining two, so the span can be shorter than asked and a
// caller must go on from offset plus length.
PartSpan ReadPartSpan(BlockQueue& queue, const Assets::PartSource& source, std::uint64_t offset,
                      std::uint64_t maxLength) {
    if ((!source.residentData && !source.streamFile) || offset > source.size || !InsideItsData(source))
        return {};
    const std::uint64_t wanted = std::min<std::uint64_t>(maxLength, source.size - offset);
    if (wanted == 0)
        return {StepStatus::Done, nullptr, 0};
    if (source.residentData)
        return {StepStatus::Done, source.residentData->data() + source.offset + offset,
                static_cast<std::size_t>(wanted)};
    const std::shared_ptr<Streaming::Request> request = queue.Fetch(source, offset);
    if (!request || request->State() == Streaming::RequestState::Queued)
        return {StepStatus::Waiting, nullptr, 0};
    const std::uint64_t within = offset % ChunkBytes;
    if (request->State() == Streaming::RequestState::Failed || request->bytes.size() < within)
        return {};
    return {StepStatus::Done, request->bytes.data() + within,
            static_cast<std::size_t>(std::min<std::uint64_t>(wanted, request->bytes.size() - within))};
}

} // namespace Engine::Audio::Decode
