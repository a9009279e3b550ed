// One bank being loaded without blocking: the 28-byte header, then the whole metadata block, each read
// by the stream reader and polled from the main thread. The reads are queued again while the reader's
// queue is full.
#pragma once

#include "audio/assets/AudioPaths.h"
#include "audio/assets/Bank.h"
#include "audio/assets/BankRecords.h"
#include "audio/streaming/Request.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Engine::Audio::Assets {

// The largest metadata block of a bank.
inline constexpr std::uint64_t MaxBankMetadataBytes = 0x2000000;
inline constexpr std::uint32_t BankHeaderBytes = 28;

class BankLoad {
public:
    enum State : int { Pending = 0, Done = 1, Failed = 2 };

    // Resolves the path through the files and queues the header's read; a missing or truncated bank
    // fails at once.
    BankLoad(std::shared_ptr<const Files> files, std::string path,
             std::shared_ptr<const Vusk::Project> project, FileLocations locations);

    // 0 pending, 1 done, 2 failed; once not 0 it keeps returning that value.
    int Poll();
    // The loaded bank once done.
    const std::shared_ptr<const Bank>& LoadedBank() const { return loaded_; }
    // Why the load failed.
    const std::string& Error() const { return error_; }

private:
    void Queue();
    void ReadHeader(const std::vector<std::uint8_t>& bytes);
    bool ReadMetadata(const std::vector<std::uint8_t>& bytes);
    void Fail(const char* text);

    std::shared_ptr<Bank> building_;
    std::shared_ptr<const Bank> loaded_;
    std::shared_ptr<const Vusk::Project> project_;
    std::shared_ptr<const Files> files_;
    FileLocations locations_;
    Extent extent_;
    std::shared_ptr<Streaming::Request> request_;
    int state_ = Pending;
    std::string error_;
    BankCounts counts_;
    std::uint32_t metadataBytes_ = 0;
    bool headerPhase_ = true;
};

} // namespace Engine::Audio::Assets
