// Event graphs: the input is a bank's event records and resident payload (EventGraphFromInput) in the
// format the choice byte picks (choice % 3). Every event is started as a request and the scheduler is
// updated for a few frames with the playback service absent; the choice's upper bits steer the game
// values, the random source and which requests are paused, stopped or faded. Each event is also walked
// for streamed audio as the audio session does.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "audio/requests/Scheduler.h"
#include "audio/session/SessionRecord.h"
#include "support/EventGraphKit.h"

#include <cmath>

namespace {

namespace Requests = Engine::Audio::Requests;

} // namespace

KARNWICK_FUZZ_READER(audio_event_graph) {
    using Karnwick::Fuzz::Check;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const int format = Karnwick::Fuzz::GameOfChoice(input.choice);
    const auto bank = Karnwick::Testing::EventGraphFromInput(format, input.data);
    std::uint32_t draws = input.choice;
    std::int32_t frame = 0;
    Requests::SchedulerCallbacks callbacks;
    callbacks.random = [&draws] {
        draws = draws * 214013u + 2531011u;
        return (draws >> 16) & 0xFFFFu; // half of the values are refused
    };
    callbacks.gameValue = [&frame, &input](const Requests::Identity&, std::int32_t id) {
        return (frame + id + (input.choice >> 3)) % 3;
    };
    callbacks.eventLookup = [&bank](std::uint32_t id) -> std::optional<Requests::EventReference> {
        if (const auto index = bank->FindEventIndex(id))
            return Requests::EventReference{bank, *index};
        return std::nullopt;
    };
    callbacks.extraValues = [](const Requests::Identity&, const Engine::Audio::Vusk::Event&,
                               const Requests::ExtraSelection&) {
        return Requests::ExtraValues{0.5f, -3.0f, 1.0f};
    };
    callbacks.layerInput = [](const Requests::Identity&, std::uint32_t index, Requests::LayerInput) {
        return static_cast<std::int32_t>(index) - 1;
    };
    for (std::uint64_t event = 0; event <= bank->events.size(); ++event)
        (void)Engine::Audio::SessionDetail::EventReachesStreamedAudio(*bank, event, callbacks.eventLookup);
    Requests::Scheduler scheduler(Karnwick::Testing::GraphProject(format), callbacks);
    std::vector<std::uint64_t> handles;
    for (std::uint64_t event = 0; event <= bank->events.size(); ++event) {
        const Requests::Identity identity{event % 2, static_cast<std::int32_t>(event % 3), 0};
        const Requests::Scheduler::StartResult started = scheduler.StartRequest({bank, event}, identity, {});
        Check(started.status >= 0 && started.status <= 5, "start statuses are 0 to 5");
        Check((started.handle != 0) == (started.status == 0), "a handle exactly on success");
        if (started.handle != 0)
            handles.push_back(started.handle);
    }
    for (frame = 0; frame < 6; ++frame) {
        for (std::size_t i = 0; i < handles.size(); ++i) {
            const std::uint32_t pick = (input.choice >> (i % 5)) + static_cast<std::uint32_t>(frame);
            if (pick % 7 == 1)
                scheduler.PauseRequest(handles[i]);
            else if (pick % 7 == 2)
                scheduler.ResumeRequest(handles[i], {0.1, 1});
            else if (pick % 11 == 3)
                scheduler.FadeOutRequest(handles[i], {-1.0, 0});
            (void)scheduler.QueryRequest(handles[i]);
            (void)scheduler.DescribeRequest(handles[i]);
        }
        for (const auto& ended : scheduler.Update(1.0 / 30.0))
            Check(ended.reason <= 2, "end reasons are 0 to 2");
        Check(scheduler.RequestCount() <= Requests::Scheduler::MostRequests, "at most 1024 requests");
        for (const auto& [handle, request] : scheduler.requests)
            Check(std::isfinite(scheduler.EvaluateVoiceParameters(request).volume), "levels stay finite");
    }
    scheduler.ReleaseObject({0, 0, 0});
    scheduler.ForgetBank(bank);
    scheduler.Update(0.0);
    Check(scheduler.RequestCount() == 0, "a forgotten bank leaves no request");
    return 0;
}
