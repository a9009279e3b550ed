// karnwick_demo_data [--in-game-menu | --races] <folder>: writes the demo game folder that scripts/demo runs
// the engine in; with --in-game-menu the streamed pack's trigger opens the in-game menu over the world;
// with --races it writes the race folder instead, a third-game folder with the chariot races and the
// multiplayer maps.
#include "support/DemoFolder.h"
#include "support/RaceFolder.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    Karnwick::Testing::DemoOptions options;
    bool races = false;
    int first = 1;
    if (argc == 3 && std::strcmp(argv[1], "--in-game-menu") == 0) {
        options.inGameMenu = true;
        first = 2;
    } else if (argc == 3 && std::strcmp(argv[1], "--races") == 0) {
        races = true;
        first = 2;
    }
    if (argc != first + 1) {
        std::fprintf(stderr, "usage: karnwick_demo_data [--in-game-menu | --races] <folder>\n");
        return 2;
    }
    try {
        const std::filesystem::path archive = races ? Karnwick::Testing::WriteRaceFolder(argv[first])
                                                    : Karnwick::Testing::WriteDemoFolder(argv[first], options);
        std::printf("karnwick_demo_data: wrote %s\n", archive.string().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "karnwick_demo_data: %s\n", error.what());
        return 1;
    }
    return 0;
}
