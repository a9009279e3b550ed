// karnwick_fuzz_seeds <folder>: writes the seed inputs of every fuzz program into <folder>/<program>/,
// built with the tests' fixture writers.
#include "seeds/SeedWriter.h"

#include <cstdio>
#include <exception>

// The exit status tells the failures apart: 2 for a wrong argument count, before anything is
// written, and 1 for an exception while seeds are made.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        // One writer goes through every group, so its count at the end covers them all. A new
        // group needs its own call here as well as a declaration in SeedWriter.h.
        Karnwick::Fuzz::SeedWriter out(argv[1]);
        Karnwick::Fuzz::WriteArchiveSeeds(out);
        Karnwick::Fuzz::WriteConfigSeeds(out);
        Karnwick::Fuzz::WriteProfileSeeds(out);
        Karnwick::Fuzz::WriteTextureSeeds(out);
        Karnwick::Fuzz::WriteResourceSeeds(out);
        Karnwick::Fuzz::WriteZoneSeeds(out);
        Karnwick::Fuzz::WriteRiftSeeds(out);
        Karnwick::Fuzz::WriteTextSeeds(out);
        Karnwick::Fuzz::WriteCacheSeeds(out);
        Karnwick::Fuzz::WriteShaderSeeds(out);
        Karnwick::Fuzz::WriteAudioSeeds(out);
        Karnwick::Fuzz::WriteDecodeSeeds(out);
        Karnwick::Fuzz::WriteWorldSeeds(out);
        Karnwick::Fuzz::WriteVertexStreamSeeds(out);
        Karnwick::Fuzz::WriteMeshSeeds(out);
        Karnwick::Fuzz::WriteShadowSeeds(out);
        Karnwick::Fuzz::WriteEffectSetSeeds(out);
        Karnwick::Fuzz::WriteSubtitleSeeds(out);
        Karnwick::Fuzz::WriteRenderEffectSeeds(out);
        Karnwick::Fuzz::WriteEffectShapeSeeds(out);
        Karnwick::Fuzz::WriteRaceSeeds(out);
        Karnwick::Fuzz::WriteFontSeeds(out);
        Karnwick::Fuzz::WriteMenuSeeds(out);
        std::printf("%zu seeds written to %s\n", out.Count(), argv[1]);
        return 0;
    } catch (const std::exception& error) {
        // The first exception ends the run: later groups are skipped, and seed files finished
        // before it stay in the folder.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
