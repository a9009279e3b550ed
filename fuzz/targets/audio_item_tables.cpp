// Item tables: the input is the resident payload of a bank of the format the choice byte picks
// (choice % 3) whose sequence, switch and theme take their table fields from the payload's first
// fourteen u32 (ItemTablesBank). Every item is started and advanced with the playback service absent; the
// choice's upper bits steer the switch values and the random source. Each item is also walked for
// streamed audio as the audio session does, through a play node of its own.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "audio/requests/Scheduler.h"
#include "audio/session/SessionRecord.h"
#include "support/RequestKit.h"

namespace {

namespace Requests = Engine::Audio::Requests;

void PlayItem(const std::shared_ptr<const Engine::Audio::Assets::Bank>& bank, std::uint64_t item,
              std::uint8_t choice) {
    using Karnwick::Fuzz::Check;
    Requests::Scheduler scheduler;
    scheduler.project.formatIndex = bank->formatIndex;
    scheduler.voiceBudget = 2;
    std::uint32_t draws = choice;
    scheduler.randomSource = [&draws] {
        draws = draws * 214013u + 2531011u;
        return static_cast<std::int32_t>((draws >> 16) & 0x7FFF);
    };
    std::uint64_t markers = 0;
    scheduler.markerCallback = [&markers](const Requests::Identity&, const std::string&) { ++markers; };
    Requests::Request& request = scheduler.requests[1];
    request.bank = bank;
    request.running = true;
    Requests::GraphContext context;
    context.valid = (choice & 4) != 0;
    context.switchValues.fill(choice >> 4);
    std::vector<std::uint64_t> path;
    std::uint64_t budget = 32;
    const std::int32_t code = scheduler.StartItem(request, request.root, item, scheduler.BuildVoiceSettings(request),
                                                  context, path, budget);
    Check(code >= 0 && code <= 5, "start codes are 0 to 5");
    Check(path.empty(), "a start leaves the path as it found it");
    Check(budget <= 32, "a start never returns more nodes than it had");
    if (code != 0 || !request.root)
        return;
    Check(request.root->CountNodes() <= 32, "a tree stays within its budget");
    for (int frame = 0; frame < 4 && request.root; ++frame) {
        const Requests::AdvanceResult result = scheduler.AdvanceNode(
            request, *request.root, scheduler.BuildVoiceSettings(request), context, (choice & 8) != 0, path, budget);
        Check(result.code >= 0 && result.code <= 5, "update codes are 0 to 5");
        Check(path.empty(), "an update leaves the path as it found it");
        if (!result.alive || result.code != 0) {
            request.root.reset();
            break;
        }
        scheduler.ArbitrateVoices();
        (void)scheduler.RefreshNode(request, *request.root, scheduler.BuildVoiceSettings(request));
        (void)request.root->QueryProgress(*bank);
        Requests::Report report;
        request.root->CollectReport(*bank, report);
        context.switchValues[0] ^= 1;
    }
}

} // namespace

KARNWICK_FUZZ_READER(audio_item_tables) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const auto bank =
        Karnwick::Testing::ItemTablesBank(Karnwick::Fuzz::GameOfChoice(input.choice), input.data);
    for (std::uint64_t item = 0; item <= bank->items.size(); ++item)
        PlayItem(bank, item, input.choice);
    Engine::Audio::Assets::Bank walked = *bank;
    for (std::uint64_t item = 0; item <= bank->items.size(); ++item) {
        Engine::Audio::Vusk::Event play;
        play.nodeType = 1;
        play.index = static_cast<std::uint32_t>(item);
        walked.events.push_back(play);
    }
    const Engine::Audio::SessionDetail::EventLookup none = [](std::uint32_t) {
        return std::optional<Engine::Audio::Assets::Catalog::EventReference>{};
    };
    for (std::uint64_t event = 0; event < walked.events.size(); ++event)
        (void)Engine::Audio::SessionDetail::EventReachesStreamedAudio(walked, event, none);
    return 0;
}
