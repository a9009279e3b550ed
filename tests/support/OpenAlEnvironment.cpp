/*
 * Sets the process environment that OpenAL Soft reads, keeping values already there, and removes
 * its own configuration file on destruction.
 */
#include "support/OpenAlEnvironment.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace Karnwick::Testing {

OpenAlEnvironment::OpenAlEnvironment() {
    ::setenv("ALSOFT_DRIVERS", "null", 0);
    if (std::getenv("ALSOFT_CONF"))
        return;
    // The process id in the name keeps test binaries running at the same time from sharing a file.
    configuration_ = std::filesystem::temp_directory_path() /
                     ("karnwick-tests-openal-" + std::to_string(::getpid()) + ".conf");
    std::ofstream(configuration_) << "[general]\nhrtf = false\n";
    ::setenv("ALSOFT_CONF", configuration_.c_str(), 1);
}

OpenAlEnvironment::~OpenAlEnvironment() {
    if (configuration_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(configuration_, ignored);
}

} // namespace Karnwick::Testing
