// A profile's "bindings.ini".
#include "FuzzSupport.h"
#include "Reader.h"
#include "input/BindingsFile.h"

KARNWICK_FUZZ_READER(bindings) {
    // The parser takes a path, so the bytes go through a scratch file first.
    const std::filesystem::path path = Karnwick::Fuzz::WriteScratchFile("bindings.ini", {bytes, size});
    (void)Engine::Input::ParseBindings(path);
    return 0;
}
