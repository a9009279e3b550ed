/*
 * Charges resident blocks against one shared byte limit, keyed by block address. Creating an input
 * first checks that its new blocks fit and then registers them, both under one hold of the
 * budget's lock; destroying the input takes the same registrations back.
 */
#include "audio/playback/ResidentBudget.h"

#include <algorithm>

namespace Engine::Audio::Playback {

std::uint64_t ResidentBudget::BytesInUse() const {
    std::lock_guard lock(mutex_);
    return bytesInUse_;
}

std::shared_ptr<ResidentInput> ResidentInput::Create(const std::shared_ptr<ResidentBudget>& budget,
                                                     const PartSpec& spec) {
    auto input = std::make_shared<ResidentInput>(budget);
    for (const Assets::PartSource& source : spec.sources)
        if (source.residentData)
            input->blocks_.push_back(source.residentData);
    // Unique drops only neighbouring duplicates, so the sort must come first.
    std::sort(input->blocks_.begin(), input->blocks_.end(),
              [](const auto& a, const auto& b) { return a.get() < b.get(); });
    input->blocks_.erase(std::unique(input->blocks_.begin(), input->blocks_.end()), input->blocks_.end());

    // Declared after input, so a refusal releases this lock before the input's destructor locks
    // the same mutex.
    std::lock_guard lock(budget->mutex_);
    std::uint64_t free = budget->limitBytes_ - std::min(budget->limitBytes_, budget->bytesInUse_);
    for (const ResidentBudget::Block& block : input->blocks_) {
        if (budget->blocks_.contains(block.get()))
            continue;
        // With 30 bytes free, new blocks of 20 and 15 are refused: the first leaves 10.
        const std::uint64_t charge = block->capacity();
        if (charge > free)
            return nullptr; // nothing registered yet
        free -= charge;
    }
    for (const ResidentBudget::Block& block : input->blocks_) {
        ResidentBudget::Charge& entry = budget->blocks_[block.get()];
        if (entry.users++ == 0) {
            entry.bytes = block->capacity();
            budget->bytesInUse_ += entry.bytes;
        }
        ++input->registered_;
    }
    return input;
}

ResidentInput::~ResidentInput() {
    {
        std::lock_guard lock(budget_->mutex_);
        for (std::uint64_t i = 0; i < registered_; ++i) {
            const auto found = budget_->blocks_.find(blocks_[i].get());
            if (found == budget_->blocks_.end())
                continue;
            if (--found->second.users == 0) {
                budget_->bytesInUse_ -= found->second.bytes;
                budget_->blocks_.erase(found);
            }
        }
    }
    // Blocks are let go after their entries, so no freed address is still a key.
    blocks_.clear();
}

} // namespace Engine::Audio::Playback
