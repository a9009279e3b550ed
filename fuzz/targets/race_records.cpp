// A profile's "ChariotRaces.dat".
#include "FuzzSupport.h"
#include "profiles/RaceRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::filesystem::path path =
        Karnwick::Fuzz::WriteScratchFile("races/ChariotRaces.dat", {bytes, size});
    Engine::Profiles::ChariotRaceRecords records;
    (void)Engine::Profiles::ReadChariotRaceRecords(path.parent_path(), records);
    return 0;
}
