// The fuzz program's entry points for libFuzzer: the reader is chosen once by the name the program runs
// under (fuzz_<reader>), then every input goes to it, with the runtime hooks the program installs at
// start-up.
#include "Reader.h"
#include "app/ServiceHooks.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace Karnwick::Fuzz {

std::map<std::string, ReaderFunction>& Readers() {
    static std::map<std::string, ReaderFunction> readers;
    return readers;
}

} // namespace Karnwick::Fuzz

namespace {

Karnwick::Fuzz::ReaderFunction chosenReader = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string_view program = *argc > 0 ? (*argv)[0] : "";
    if (const auto slash = program.rfind('/'); slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    constexpr std::string_view prefix = "fuzz_";
    if (program.starts_with(prefix)) {
        const auto found = Karnwick::Fuzz::Readers().find(std::string(program.substr(prefix.size())));
        if (found != Karnwick::Fuzz::Readers().end())
            chosenReader = found->second;
    }
    if (!chosenReader) {
        std::fprintf(stderr, "run this program as fuzz_<reader>; the readers:");
        for (const auto& [name, function] : Karnwick::Fuzz::Readers())
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    Engine::Core::InstallRuntimeHooks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    return chosenReader(bytes, size);
}
