// Pack streaming: a pack of the mounted main archive opened by the game resource loader and walked
// record by record through the read-ahead stream. The pack opened is the one of the archive's start
// world key, else the first of its keys that opens.
#include "FuzzSupport.h"
#include "Reader.h"
#include "archive/BigFile.h"
#include "archive/MainArchive.h"
#include "resources/GameResourceLoader.h"
#include "support/ResourceState.h"

namespace A = vur::Archive;
using Engine::Resource::GameResourceLoader;

KARNWICK_FUZZ_READER(pack_stream) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    Karnwick::Testing::ResetResourceState(Karnwick::Fuzz::GameOfChoice(input.choice));
    Karnwick::Fuzz::WriteScratchFile(A::MainArchiveFileName(), input.data);
    if (A::MountMainArchive()) {
        auto loader = std::make_unique<GameResourceLoader>(A::MainArchive().get());
        bool open = loader->OpenPack(A::StartWorldKey());
        for (std::size_t i = 0; !open && i < A::MainArchive()->Fat().size() && i < 8; ++i)
            open = loader->OpenPack(A::MainArchive()->Fat()[i].key);
        if (open) {
            loader->SetStopFlag(true);
            std::vector<std::uint8_t> record;
            for (int n = 0; n < 4096 && !loader->IsExhausted() && loader->ReadStreamed(record); ++n) {
            }
            loader->SetStopFlag(false);
            loader->EndLoad();
        }
    }
    Karnwick::Testing::ResetResourceState(0);
    return 0;
}
