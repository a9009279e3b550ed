// A profile's "ChariotRaces.dat".
#include "FuzzSupport.h"
#include "Reader.h"
#include "profiles/RaceRecords.h"

// The record reader is given the folder, not the file, hence parent_path. No result is checked;
// the read only has to finish.
KARNWICK_FUZZ_READER(race_records) {
    const std::filesystem::path path =
        Karnwick::Fuzz::WriteScratchFile("races/ChariotRaces.dat", {bytes, size});
    Engine::Profiles::ChariotRaceRecords records;
    (void)Engine::Profiles::ReadChariotRaceRecords(path.parent_path(), records);
    return 0;
}
