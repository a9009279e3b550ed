// karnwick_demo_data [--in-game-menu | --front-end | --map-sequence | --races] <folder>: writes the demo
// game folder that scripts/demo runs the engine in; with --in-game-menu the streamed pack's trigger opens
// the in-game menu over the world; with --front-end the program starts into the profile pages and the main
// menu; with --map-sequence the start world plays the map sequence of two map movies; with --races it
// writes the race folder instead, a third-game folder with the chariot races and the multiplayer maps.
#include "support/DemoFolder.h"
#include "support/RaceFolder.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    Karnwick::Testing::DemoOptions options;
    bool races = false;
    int first = 1;
    if (argc == 3) {
        first = 2;
        if (std::strcmp(argv[1], "--in-game-menu") == 0)
            options.inGameMenu = true;
        else if (std::strcmp(argv[1], "--front-end") == 0)
            options.frontEnd = true;
        else if (std::strcmp(argv[1], "--map-sequence") == 0)
            options.mapSequence = true;
        else if (std::strcmp(argv[1], "--races") == 0)
            races = true;
        else
            first = 0; // an unknown option: the usage line
    }
    if (argc != first + 1) {
        std::fprintf(stderr,
                     "usage: karnwick_demo_data [--in-game-menu | --front-end | --map-sequence | --races] <folder>\n");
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
