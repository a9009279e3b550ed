// A display backend for tests: a list of displays with their modes and desktop sizes, installed while
// the guard lives. Also resets the current settings and the display list around the test.
#pragma once

#include "core/config/DisplayBackend.h"
#include "core/config/Displays.h"
#include "core/config/Settings.h"
#include "core/platform/NativeHandles.h"

#include <optional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// One scripted display. The fail flags break a single query while the others go on answering, and
// a display without a desktop size reports none.
struct FakeDisplay {
    std::uint32_t id = 1;
    std::string name = "Display";
    std::vector<Engine::Config::ModeSize> modes;
    std::optional<Engine::Config::ModeSize> desktop;
    bool nameFails = false;
    // A failed query gives no list at all, which callers can tell apart from an empty list in
    // `modes`.
    bool modesFail = false;
};

// Answers from its public fields at each call, so a test can change `displays` or the flags midway
// and the next query sees it. The guard registers its own address, so it cannot be copied and has
// to outlive the code that queries it.
class FakeDisplays final : public Engine::Config::DisplayBackend {
public:
    explicit FakeDisplays(std::vector<FakeDisplay> displays = {}) : displays(std::move(displays)) {
        Engine::Config::SetDisplayBackendForTesting(this);
        Engine::Config::CurrentSettings() = {};
        Engine::Config::Displays().clear();
        // The displays have monitor handles too (the Direct3D 9 layer's adapters follow them).
        previousMonitors_ = Engine::Platform::ReplaceMonitorDisplaySourceForTesting(
            [this](std::vector<Engine::Platform::DisplayId>& ids) {
                // Goes through DisplayIds, so listFails also makes the monitor source fail; the
                // caller's vector is then left untouched.
                const auto listed = DisplayIds();
                if (listed)
                    ids = *listed;
                return listed.has_value();
            });
    }
    ~FakeDisplays() override {
        // The installed function captures `this`, so it has to be replaced before the object goes
        // away.
        Engine::Platform::ReplaceMonitorDisplaySourceForTesting(std::move(previousMonitors_));
        Engine::Config::SetDisplayBackendForTesting(nullptr);
        // Cleared again so that the next test does not inherit settings or displays that came from
        // this list.
        Engine::Config::CurrentSettings() = {};
        Engine::Config::Displays().clear();
    }
    FakeDisplays(const FakeDisplays&) = delete;
    FakeDisplays& operator=(const FakeDisplays&) = delete;

    bool VideoInitialized() override { return videoInitialized; }
    // No value means that the listing failed; an empty vector means a working backend with no
    // displays.
    std::optional<std::vector<std::uint32_t>> DisplayIds() override {
        if (listFails)
            return std::nullopt;
        std::vector<std::uint32_t> ids;
        for (const FakeDisplay& display : displays)
            ids.push_back(display.id);
        return ids;
    }
    std::optional<std::string> DisplayName(std::uint32_t id) override {
        const FakeDisplay* display = Find(id);
        if (!display || display->nameFails)
            return std::nullopt;
        return display->name;
    }
    std::optional<std::vector<Engine::Config::ModeSize>> FullscreenModes(std::uint32_t id) override {
        const FakeDisplay* display = Find(id);
        if (!display || display->modesFail)
            return std::nullopt;
        return display->modes;
    }
    std::optional<Engine::Config::ModeSize> DesktopMode(std::uint32_t id) override {
        const FakeDisplay* display = Find(id);
        // An unknown id and a display without a desktop size give the same empty answer.
        return display ? display->desktop : std::nullopt;
    }
    std::string LastError() override { return "fake error"; }

    std::vector<FakeDisplay> displays;
    bool videoInitialized = true;
    bool listFails = false;

private:
    Engine::Platform::MonitorDisplaySource previousMonitors_;
    // The first match wins, so ids should be unique: a second display with the same id is listed
    // but not reachable here. The pointer goes into `displays` and lasts until that vector
    // changes.
    const FakeDisplay* Find(std::uint32_t id) const {
        for (const FakeDisplay& display : displays)
            if (display.id == id)
                return &display;
        return nullptr;
    }
};

} // namespace Karnwick::Testing
