// OpenAL Soft reads ALSOFT_DRIVERS and ALSOFT_CONF once per process, when it first starts. The test binary
// sets them before any test runs, unless its caller did: the null driver (the machine's default drivers
// cannot open a device) and a configuration it writes with HRTF off, so that every output renders the
// same. Cases that need other drivers run in a child process.
#pragma once

#include <filesystem>

namespace Karnwick::Testing {

class OpenAlEnvironment {
public:
    OpenAlEnvironment();
    ~OpenAlEnvironment();
    OpenAlEnvironment(const OpenAlEnvironment&) = delete;
    OpenAlEnvironment& operator=(const OpenAlEnvironment&) = delete;

private:
    std::filesystem::path configuration_; // written here; empty when the caller gave one
};

} // namespace Karnwick::Testing
