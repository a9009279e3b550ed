// karnwick_demo_data <folder>: writes the demo game folder that scripts/demo runs the engine in.
#include "support/DemoFolder.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: karnwick_demo_data <folder>\n");
        return 2;
    }
    try {
        const std::filesystem::path archive = Karnwick::Testing::WriteDemoFolder(argv[1]);
        std::printf("karnwick_demo_data: wrote %s\n", archive.string().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "karnwick_demo_data: %s\n", error.what());
        return 1;
    }
    return 0;
}
