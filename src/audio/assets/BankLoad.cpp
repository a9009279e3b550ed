/*
 * Carries one bank from a path to a finished object in steps driven by Poll. The constructor
 * resolves the path and queues the header read; ReadHeader sizes the metadata block and queues the
 * second read; ReadMetadata decodes it, resolves the named files and places the segments.
 * headerPhase_ tells which of the two reads is current, so Queue can issue it again after a
 * refusal. The bank is reachable from outside only after building_ moves to loaded_; Fail drops it
 * instead.
 */
#include "audio/assets/BankLoad.h"

#include "audio/assets/Names.h"
#include "audio/streaming/Reader.h"
#include "audio/vusk/Formats.h"
#include "core/LittleEndian.h"

namespace Engine::Audio::Assets {
namespace {

// Only a full queue is worth another try; Poll treats other failures as final.
bool Refused(const Streaming::Request& request) {
    return request.State() == Streaming::RequestState::Failed &&
           request.result == Streaming::RequestResult::QueueFull;
}

} // namespace

BankLoad::BankLoad(std::shared_ptr<const Files> files, std::string path,
                   std::shared_ptr<const Vusk::Project> project, FileLocations locations)
    : building_(std::make_shared<Bank>()), project_(std::move(project)), files_(std::move(files)),
      locations_(std::move(locations)) {
    building_->name = NormalizeName(path);
    building_->formatIndex = project_ ? project_->formatIndex : 0;
    std::optional<Extent> extent = files_ ? files_->Resolve(path) : std::nullopt;
    // An extent without a file is refused as well, because both reads go through the file. The
    // minimum size also keeps the later subtraction of the header size from wrapping.
    if (!extent || !extent->file || !project_ || extent->size < BankHeaderBytes) {
        Fail("Missing or truncated audio bank");
        return;
    }
    extent_ = std::move(*extent);
    Queue();
}

void BankLoad::Queue() {
    if (headerPhase_)
        request_ = Streaming::QueueRead(extent_.file, extent_.offset, BankHeaderBytes);
    else
        request_ = Streaming::QueueRead(extent_.file, extent_.offset + BankHeaderBytes, metadataBytes_);
}

int BankLoad::Poll() {
    if (state_ != Pending)
        return state_;
    if (!request_ || Refused(*request_)) {
        Queue();
        // Still refused, so the load stays pending and the next Poll queues the read again.
        if (Refused(*request_))
            return Pending;
    }
    switch (request_->State()) {
    case Streaming::RequestState::Queued:
        return Pending;
    case Streaming::RequestState::Failed:
        Fail("Audio bank read failed");
        return state_;
    case Streaming::RequestState::Completed:
        break;
    }
    // Moved out first because ReadHeader puts the next read into request_; the local keeps the
    // bytes alive meanwhile.
    const std::shared_ptr<Streaming::Request> request = std::move(request_);
    if (headerPhase_) {
        ReadHeader(request->bytes);
        return state_;
    }
    if (!ReadMetadata(request->bytes)) {
        Fail("Invalid audio bank tables or payload ranges");
        return state_;
    }
    loaded_ = std::move(building_);
    state_ = Done;
    return state_;
}

void BankLoad::ReadHeader(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != BankHeaderBytes || LoadU32(bytes.data()) != project_->magic) {
        Fail("Audio bank version differs from its project");
        return;
    }
    counts_.events = LoadU32(bytes.data() + 4);
    counts_.items = LoadU32(bytes.data() + 8);
    counts_.segments = LoadU32(bytes.data() + 12);
    counts_.payloadBytes = LoadU32(bytes.data() + 16);
    const std::uint64_t metadata = BankMetadataSize(project_->formatIndex, counts_);
    // Checked in 64 bits before the narrowing below, which the limit makes lossless.
    if (metadata > MaxBankMetadataBytes || metadata > extent_.size - BankHeaderBytes) {
        Fail("Invalid or oversized audio bank metadata");
        return;
    }
    metadataBytes_ = static_cast<std::uint32_t>(metadata);
    headerPhase_ = false;
    Queue();
}

bool BankLoad::ReadMetadata(const std::vector<std::uint8_t>& bytes) {
    const Vusk::Project& project = *project_;
    Bank& bank = *building_;
    if (bytes.size() != metadataBytes_ || !DecodeBankRecords(bytes, counts_, project, bank))
        return false;

    for (const Vusk::Item& item : bank.items) {
        const std::string* name = nullptr;
        if (item.kind == static_cast<std::uint32_t>(Vusk::ItemKind::Sample) && item.namedFile)
            name = &item.fileName;
        else if (item.kind == static_cast<std::uint32_t>(Vusk::ItemKind::Multichannel) &&
                 item.location == static_cast<std::uint32_t>(Vusk::DataLocation::NamedFile))
            name = &item.multichannelFileName;
        if (!name)
            continue;
        // The entry is made before the lookup, so each normalised name is resolved once and an
        // unresolved one keeps an empty extent.
        const auto [entry, inserted] = bank.streamedFiles.try_emplace(NormalizeName(*name));
        if (!inserted)
            continue;
        const std::string path = ResolveAudioPath(*files_, *name, project, locations_);
        if (std::optional<Extent> found = files_->Resolve(path))
            entry->second = std::move(*found);
    }

    // Segment data follows the metadata, back to back in table order. With 100 metadata bytes the
    // first segment starts at 128, and if it holds 50 bytes the next starts at 178. These offsets
    // are relative to the bank, so extent_.offset is added when an extent is made.
    std::uint64_t offset = BankHeaderBytes + std::uint64_t{metadataBytes_};
    const std::uint64_t fileSize = extent_.size;
    // The table is the tail of the block, whose exact size DecodeBankRecords has just confirmed.
    const std::uint8_t* segmentsAt =
        bytes.data() + bytes.size() - std::size_t{BankSegmentEntryBytes} * counts_.segments;
    for (std::uint32_t k = 0; k < counts_.segments; ++k) {
        const std::uint32_t id = LoadU32(segmentsAt + BankSegmentEntryBytes * k);
        const std::uint32_t size = LoadU32(segmentsAt + BankSegmentEntryBytes * k + 4);
        if (offset > fileSize || size > fileSize - offset)
            return false;
        bank.segments.push_back({id, Extent{nullptr, extent_.file, extent_.offset + offset, size}});
        offset += size;
    }
    return true;
}

void BankLoad::Fail(const char* text) {
    error_ = text;
    request_.reset();
    building_.reset();
    state_ = Failed;
}

} // namespace Engine::Audio::Assets
