// A profile's "bindings.ini".
#include "FuzzSupport.h"
#include "input/BindingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::filesystem::path path = Karnwick::Fuzz::WriteScratchFile("bindings.ini", {bytes, size});
    (void)Engine::Input::ParseBindings(path);
    return 0;
}
