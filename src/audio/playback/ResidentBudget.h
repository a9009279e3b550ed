// The bound on resident part data that live instances keep alive. Each part holds its share through a
// resident input: every distinct resident block is charged once, at its allocated size, however many parts
// use it, and stays charged until its last user lets go.
#pragma once

#include "audio/playback/Records.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Engine::Audio::Playback {

class ResidentBudget {
public:
    explicit ResidentBudget(std::uint64_t limitBytes) : limitBytes_(limitBytes) {}

    std::uint64_t BytesInUse() const;

private:
    friend class ResidentInput;
    using Block = std::shared_ptr<const std::vector<std::uint8_t>>;
    struct Charge {
        std::uint64_t users = 0;
        std::uint64_t bytes = 0;
    };

    mutable std::mutex mutex_;
    const std::uint64_t limitBytes_;
    std::uint64_t bytesInUse_ = 0;
    std::map<const void*, Charge> blocks_;
};

class ResidentInput {
public:
    // None when the part's new blocks do not fit; the budget is then unchanged.
    static std::shared_ptr<ResidentInput> Create(const std::shared_ptr<ResidentBudget>& budget,
                                                 const PartSpec& spec);
    explicit ResidentInput(std::shared_ptr<ResidentBudget> budget) : budget_(std::move(budget)) {}
    ~ResidentInput();
    ResidentInput(const ResidentInput&) = delete;
    ResidentInput& operator=(const ResidentInput&) = delete;

private:
    std::shared_ptr<ResidentBudget> budget_;
    std::vector<ResidentBudget::Block> blocks_; // distinct, sorted by address
    std::uint64_t registered_ = 0;
};

} // namespace Engine::Audio::Playback
