// The audio code's view of what is loaded: the bank sets of the project, the banks they need (each loaded
// once, kept by reference count), the switch of files when the voice pack changes, and the lookup of
// events by id. Main thread only; bank files are read through the stream reader without blocking.
#pragma once

#include "audio/assets/AudioPaths.h"
#include "audio/assets/Bank.h"
#include "audio/assets/BankLoad.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Audio::Assets {

enum class BankSetStatus : std::uint32_t {
    Unknown = 0,
    Unloaded = 1,
    Loading = 2,
    Loaded = 3,
    Unloading = 4,
    Failed = 5
};

class Catalog {
public:
    struct EventReference {
        std::shared_ptr<const Bank> bank;
        std::uint64_t index = 0; // of the event record in the bank
    };

    static constexpr std::size_t MostPendingOperations = 256;

    // Throws std::invalid_argument without files or project. Defines every bank set of the project.
    Catalog(std::shared_ptr<const Files> files, std::shared_ptr<const Vusk::Project> project,
            FileLocations locations);

    // False, changing nothing, for an empty or known name or an empty bank name.
    bool DefineBankSet(std::string_view name, std::vector<std::string> bankNames);
    // Asks for a set to be loaded (or unloaded) at the next ApplyBankSetChanges. False for an unknown
    // name, a full operation list, or a set already requested that way.
    bool LoadBankSet(std::string_view name, bool load);
    std::uint32_t BankSetState(std::string_view name) const;
    // The voice pack's files (none keeps the current ones) and voice folder, from the next
    // ApplyBankSetChanges on.
    void SetFiles(std::shared_ptr<const Files> files, std::string_view voiceFolder);
    // Applies the requests and a voice-pack change, starts and polls bank loads, and returns the banks it
    // let go of in this call, for their users to release.
    std::vector<std::shared_ptr<const Bank>> ApplyBankSetChanges();
    // The first loaded bank, in the order the catalog first met them, with a record of the id, and the
    // index of its first such record.
    std::optional<EventReference> FindEvent(std::uint32_t eventId) const;

    const std::shared_ptr<const Vusk::Project>& Project() const { return project_; }

private:
    struct BankSetEntry {
        std::string name;
        std::vector<std::string> bankKeys; // normalised, without ".sb0"
        std::uint32_t state = 1;
        bool requested = false;
    };
    struct Operation {
        std::uint64_t set = 0;
        bool load = false;
    };
    struct BankEntry {
        std::int64_t references = 0;
        bool failed = false;
        std::unique_ptr<BankLoad> load;
        std::shared_ptr<const Bank> bank;
    };
    // The files and locations before a voice-pack change.
    struct Context {
        std::shared_ptr<const Files> files;
        FileLocations locations;
    };

    bool FileLocationChanged(const Context& old, const std::string& name) const;
    static void Release(BankEntry& entry, std::vector<std::shared_ptr<const Bank>>& released);

    std::shared_ptr<const Files> files_;
    std::shared_ptr<const Vusk::Project> project_;
    FileLocations locations_;
    std::optional<std::string> pendingVoiceFolder_;
    std::shared_ptr<const Files> pendingFiles_;
    std::map<std::string, std::size_t> bankSetIndex_;
    std::vector<BankSetEntry> bankSets_;
    std::vector<Operation> pending_;
    std::map<std::string, BankEntry> banks_;
    // Every bank key in the order the catalog first met it, with its entry; never shrinks.
    std::vector<std::pair<std::string, BankEntry*>> firstUse_;
};

} // namespace Engine::Audio::Assets
