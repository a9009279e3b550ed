// Audio banks through the bank load: the input is a ".sb0" file loaded from the scratch folder with the
// stream reader under a fixed project of the format the choice byte picks (choice % 3); its magic is
// replaced by the project's unless choice / 3 is odd. A loaded bank then answers every accessor for each
// of its items, and its layered items evaluate their children with layer inputs.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "audio/assets/BankLoad.h"
#include "audio/streaming/Reader.h"
#include "audio/vusk/Formats.h"
#include "core/LittleEndian.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

namespace Assets = Engine::Audio::Assets;
namespace Vusk = Engine::Audio::Vusk;

// The format must be an index into the table of magics, as it picks the magic without a check.
// Everything else is the same for each format, so one input and choice byte lead to the same
// project in every run.
std::shared_ptr<const Vusk::Project> FixedProject(int format) {
    auto project = std::make_shared<Vusk::Project>();
    project->formatIndex = static_cast<std::uint32_t>(format);
    project->magic = Vusk::FormatMagics[static_cast<std::size_t>(format)];
    project->localised = true;
    project->itemDefaultTime = 0x20000;
    project->itemDefaultFadeTime = 0x8000;
    project->itemDefaultFadeCurve = 3;
    project->streamedFiles[0] = {{"line.wav", true}, {"music/deck.bin", false}};
    return project;
}

// The texts are compared whole, so a message reworded in the bank load, or a new one, has to be
// entered here too, or the target reports a failure.
bool KnownFailure(const std::string& error) {
    for (const char* message :
         {"Missing or truncated audio bank", "Audio bank read failed",
          "Audio bank version differs from its project", "Invalid or oversized audio bank metadata",
          "Invalid audio bank tables or payload ranges"})
        if (error == message)
            return true;
    return false;
}

} // namespace

KARNWICK_FUZZ_READER(audio_bank) {
    using Karnwick::Fuzz::Check;
    // A static local is set on the first input only, so the stream reader starts once per process
    // and serves all later inputs.
    static const bool started = Engine::Audio::Streaming::StartReader({});
    Check(started, "the stream reader runs");
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const int format = Karnwick::Fuzz::GameOfChoice(input.choice);
    const auto project = FixedProject(format);
    std::vector<std::uint8_t> bank(input.data.begin(), input.data.end());
    // Choice 7 picks format 1 and, as 7 / 3 = 2 is even, gets the project's magic; choice 4 picks
    // the same format but keeps the input's own four bytes. An input under 4 bytes has no room for
    // a magic and stays as it is.
    if (bank.size() >= 4 && input.choice / 3 % 2 == 0)
        Engine::StoreU32(bank.data(), project->magic);
    const auto& folder = Karnwick::Fuzz::Scratch();
    // The file has to be complete before the load below is created, which finds it by the same
    // relative name in the same folder.
    Karnwick::Fuzz::WriteScratchFile("sound/fuzz.sb0", bank);

    auto files = std::make_shared<Assets::Files>();
    files->folder = folder.Path();
    Assets::BankLoad load(files, "sound/fuzz.sb0", project, {"english", "sound", {}});
    int state = Assets::BankLoad::Pending;
    // Polling goes on until the load succeeds or fails, and there is no time limit, so a load that
    // stays pending shows up as a hang. The short sleep leaves the processor to other threads.
    while ((state = load.Poll()) == Assets::BankLoad::Pending)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    // A refused bank is a normal result for arbitrary bytes. What counts is that the error is a
    // listed one and that no bank is handed out with it.
    if (state == Assets::BankLoad::Failed) {
        Check(KnownFailure(load.Error()) && !load.LoadedBank(), "a failed load keeps its message");
        return 0;
    }
    const std::shared_ptr<const Assets::Bank> loaded = load.LoadedBank();
    Check(loaded && loaded->residentPayload, "a loaded bank has its payload");
    Vusk::LayerInputs inputs;
    // The values rise by 37 from -500, through -463 and -426, and turn positive at index 14 with
    // 18, if there are that many.
    for (std::size_t k = 0; k < inputs.values.size(); ++k)
        inputs.values[k] = static_cast<std::int32_t>(k * 37) - 500;
    inputs.flags = 0xA5A5A5A5u;
    // At most 256 items are examined, which bounds the time one input with a large table can take.
    for (std::size_t k = 0; k < loaded->items.size() && k < 256; ++k) {
        if (const auto seconds = loaded->ItemDuration(k))
            Check(std::isfinite(*seconds) && *seconds >= 0.0, "durations are finite and not negative");
        // A source may have no file, and then its range is not checked. An end equal to the file
        // size is allowed.
        if (const auto source = loaded->ItemSource(k))
            Check(!source->file || source->offset + source->size <= source->file->size,
                  "sources lie in their file");
        if (const auto description = loaded->DescribeSampleItem(k))
            Check(!description->sources.empty() && description->loopStartIndex < description->sources.size(),
                  "a sample description has its sources");
        if (const auto parts = loaded->DescribeMultichannelItem(k))
            Check(parts->size() >= 2 && parts->size() <= 8, "a multichannel item has 2 to 8 parts");
        for (const Vusk::ChildEntry& child : loaded->items[k].children) {
            // Each child starts from a fresh triple, so the level checked below comes from that
            // child alone and not from the ones before it.
            Vusk::CurveTriple triple{0, 65536, 0};
            child.Evaluate(&inputs, triple);
            Check(triple.level >= Vusk::SilentLevel, "curves never go below -96 dB");
        }
    }
    return 0;
}
