/*
 * Turns requests to load or unload bank sets into reference counts on the banks they share, and
 * reloads banks whose files have moved. LoadBankSet and SetFiles only record what is wanted;
 * ApplyBankSetChanges does the work in one pass and polls each running load once, so it must be
 * called repeatedly until loads finish. Its steps depend on their order: counts, switch of files,
 * banks, set states, then a last release.
 */
#include "audio/assets/Catalog.h"

#include "audio/assets/Names.h"

#include <stdexcept>

namespace Engine::Audio::Assets {
namespace {

constexpr const char* BankExtension = ".sb0";

std::uint32_t StateWord(BankSetStatus state) {
    return static_cast<std::uint32_t>(state);
}

} // namespace

Catalog::Catalog(std::shared_ptr<const Files> files, std::shared_ptr<const Vusk::Project> project,
                 FileLocations locations)
    : files_(std::move(files)), project_(std::move(project)), locations_(std::move(locations)) {
    // Tests the members, since the parameters have been moved from and are null by now.
    if (!files_ || !project_)
        throw std::invalid_argument("Audio catalog requires files and project metadata");
    locations_.voiceFolder = NormalizeName(locations_.voiceFolder);
    // A refused set is skipped, so of two names that normalise alike the first keeps its banks.
    for (const Vusk::BankSet& set : project_->bankSets)
        DefineBankSet(set.name, set.banks);
}

bool Catalog::DefineBankSet(std::string_view name, std::vector<std::string> bankNames) {
    std::string key = NormalizeName(name);
    if (key.empty() || bankSetIndex_.contains(key))
        return false;
    for (std::string& bank : bankNames) {
        bank = NormalizeBankName(bank);
        // A bank called just ".sb0" normalises to nothing and is refused here, before anything is
        // stored.
        if (bank.empty())
            return false;
    }
    bankSets_.push_back({key, std::move(bankNames), StateWord(BankSetStatus::Unloaded), false});
    bankSetIndex_.emplace(std::move(key), bankSets_.size() - 1);
    return true;
}

bool Catalog::LoadBankSet(std::string_view name, bool load) {
    const auto found = bankSetIndex_.find(NormalizeName(name));
    if (found == bankSetIndex_.end() || pending_.size() >= MostPendingOperations)
        return false;
    BankSetEntry& set = bankSets_[found->second];
    if (set.requested == load)
        return false;
    pending_.push_back({found->second, load});
    // Recorded at once rather than when applied, so a repeated request is refused and cannot count
    // the banks twice.
    set.requested = load;
    set.state = StateWord(load ? BankSetStatus::Loading : BankSetStatus::Unloading);
    return true;
}

std::uint32_t Catalog::BankSetState(std::string_view name) const {
    const auto found = bankSetIndex_.find(NormalizeName(name));
    return found == bankSetIndex_.end() ? StateWord(BankSetStatus::Unknown) : bankSets_[found->second].state;
}

void Catalog::SetFiles(std::shared_ptr<const Files> files, std::string_view voiceFolder) {
    // Null leaves files from an earlier call pending, while the folder below is always replaced,
    // even by an empty one.
    if (files)
        pendingFiles_ = std::move(files);
    pendingVoiceFolder_ = NormalizeName(voiceFolder);
}

void Catalog::Release(BankEntry& entry, std::vector<std::shared_ptr<const Bank>>& released) {
    // Moving the bank into the list keeps it alive until the caller drops it. Clearing the failure
    // as well lets a later pass try the load again.
    if (entry.bank)
        released.push_back(std::move(entry.bank));
    entry.bank.reset();
    entry.load.reset();
    entry.failed = false;
}

std::vector<std::shared_ptr<const Bank>> Catalog::ApplyBankSetChanges() {
    std::vector<std::shared_ptr<const Bank>> released;

    std::map<std::string, std::int64_t> deltas;
    for (const Operation& operation : pending_)
        for (const std::string& key : bankSets_[operation.set].bankKeys) {
            const auto [entry, created] = banks_.try_emplace(key);
            // Map nodes do not move when others are added and no entry is erased, so this pointer
            // stays valid.
            if (created)
                firstUse_.emplace_back(key, &entry->second);
            // Only the net change counts: if one set using a bank is unloaded and another loaded
            // in the same batch, -1 and +1 give 0 and the bank stays.
            deltas[key] += operation.load ? 1 : -1;
        }
    pending_.clear();
    for (const auto& [key, delta] : deltas) {
        BankEntry& entry = banks_.at(key);
        entry.references = std::max<std::int64_t>(0, entry.references + delta);
    }

    std::optional<Context> old;
    const bool voiceChange =
        pendingVoiceFolder_ && project_->localised && *pendingVoiceFolder_ != locations_.voiceFolder;
    const bool filesChange = pendingFiles_ && pendingFiles_ != files_;
    if (voiceChange || filesChange)
        old = Context{files_, locations_};
    if (pendingVoiceFolder_)
        locations_.voiceFolder = std::move(*pendingVoiceFolder_);
    if (pendingFiles_)
        files_ = std::move(pendingFiles_);
    // A moved-from optional still holds a value; without this reset the next call would take the
    // leftover string for a new folder.
    pendingVoiceFolder_.reset();
    pendingFiles_.reset();

    for (const auto& [key, entryPointer] : firstUse_) {
        BankEntry& entry = *entryPointer;
        bool changed = false;
        if (old) {
            // A load under way began with the old files and a failed one may succeed with the new,
            // so both start over without comparing locations.
            if (entry.load || entry.failed) {
                changed = true;
            } else {
                changed = FileLocationChanged(*old, key + BankExtension);
                if (!changed && entry.bank)
                    for (const auto& file : entry.bank->streamedFiles)
                        if ((changed = FileLocationChanged(*old, file.first)))
                            break;
            }
        }
        // A changed bank that is still referenced falls through to the next test, which starts its
        // load from the new files in this same pass.
        if (entry.references == 0 || changed)
            Release(entry, released);
        if (entry.references > 0 && !entry.bank && !entry.load && !entry.failed) {
            const std::string path = ResolveAudioPath(*files_, key + BankExtension, *project_, locations_);
            entry.load = std::make_unique<BankLoad>(files_, path, project_, locations_);
        }
        if (entry.load) {
            // Any other result leaves the load in place, to be polled again by the next call.
            const int state = entry.load->Poll();
            if (state == BankLoad::Done) {
                entry.bank = entry.load->LoadedBank();
                entry.load.reset();
            } else if (state == BankLoad::Failed) {
                entry.load.reset();
                entry.failed = true;
            }
        }
    }

    for (BankSetEntry& set : bankSets_) {
        if (set.requested) {
            bool failed = false;
            bool loaded = true;
            // A set without banks skips this loop and counts as loaded straight away.
            for (const std::string& key : set.bankKeys) {
                const auto found = banks_.find(key);
                failed = failed || (found != banks_.end() && found->second.failed);
                loaded = loaded && found != banks_.end() && found->second.bank;
            }
            // The set gives its references back itself: with requested false, a later unload
            // request is refused and cannot subtract them again, while a new load request is
            // accepted.
            if (failed) {
                set.state = StateWord(BankSetStatus::Failed);
                set.requested = false;
                for (const std::string& key : set.bankKeys) {
                    BankEntry& entry = banks_.at(key);
                    entry.references = std::max<std::int64_t>(0, entry.references - 1);
                }
            } else {
                set.state = StateWord(loaded ? BankSetStatus::Loaded : BankSetStatus::Loading);
            }
        } else if (set.state == StateWord(BankSetStatus::Unloading)) {
            set.state = StateWord(BankSetStatus::Unloaded);
        }
    }

    // Sets that failed above may have brought counts to 0 after the bank loop. Releasing only now
    // lets every set sharing a failed bank see the failure first.
    for (const auto& [key, entryPointer] : firstUse_)
        if (entryPointer->references == 0)
            Release(*entryPointer, released);
    return released;
}

bool Catalog::FileLocationChanged(const Context& old, const std::string& name) const {
    const std::string before = ResolveAudioPath(*old.files, name, *project_, old.locations);
    const std::string after = ResolveAudioPath(*files_, name, *project_, locations_);
    if (before != after)
        return true;
    const std::optional<Extent> was = old.files->Resolve(before);
    const std::optional<Extent> now = files_->Resolve(after);
    // Missing both before and after is no change; missing on one side only is.
    if (!was || !now)
        return was.has_value() != now.has_value();
    return was->file != now->file || was->offset != now->offset;
}

std::optional<Catalog::EventReference> Catalog::FindEvent(std::uint32_t eventId) const {
    // Walks firstUse_ because banks_ is sorted by key. The result shares ownership, so the bank
    // outlives its release here.
    for (const auto& [key, entry] : firstUse_) {
        const std::shared_ptr<const Bank>& bank = entry->bank;
        if (!bank)
            continue;
        if (const std::optional<std::uint64_t> index = bank->FindEventIndex(eventId))
            return EventReference{bank, *index};
    }
    return std::nullopt;
}

} // namespace Engine::Audio::Assets
