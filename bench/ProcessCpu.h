// CPU time in seconds: the whole process so far, every thread counted (a software rasteriser's worker
// threads too), and another process's (an X server's), read from /proc; -1 when it cannot be read.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace Karnwick::Bench {

inline double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Fields 14 and 15 of /proc/<pid>/stat (user and system time in clock ticks); the name in field 2 is
// skipped by its closing parenthesis, since it may hold spaces.
inline double OtherProcessCpuSeconds(pid_t pid) {
    if (pid <= 0)
        return -1.0;
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return -1.0;
    char buffer[1024] = {};
    const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    const std::string stat(buffer, length);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2)
        return -1.0;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace Karnwick::Bench
