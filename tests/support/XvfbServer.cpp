#include "support/XvfbServer.h"

#include "core/platform/HeapRetention.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Karnwick::Testing {

bool XvfbServer::Available() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        if (::access((std::filesystem::path(folder) / "Xvfb").c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

namespace {

// The server's environment: this process's, where the C library's heap keeps what it frees (unless the
// caller set its own heap tunables). Xvfb receives each presented picture as one large request and frees it
// after drawing; with the library's defaults every such request is mapped and its pages faulted in anew,
// most of the server's time a frame. The engine keeps freed memory the same way
// (core/platform/HeapRetention.h).
std::vector<std::string> ServerEnvironment() {
    std::vector<std::string> entries;
    bool tuned = false;
    for (char** entry = environ; *entry; ++entry) {
        tuned = tuned || std::string_view(*entry).starts_with("GLIBC_TUNABLES=");
        entries.emplace_back(*entry);
    }
    if (!tuned)
        entries.push_back(
            "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=" +
            std::to_string(Engine::Platform::HeapMappingThreshold) +
            ":glibc.malloc.trim_threshold=" + std::to_string(Engine::Platform::HeapTrimThreshold));
    return entries;
}

} // namespace

XvfbServer::XvfbServer(const std::string& screen) {
    // Xvfb picks a free display number itself and reports it on the pipe.
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                          screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> environment = ServerEnvironment();
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return;
    }
    pid_ = pid;
    // A server that fails ends and closes the pipe; one that starts reports its number within moments
    // on a quiet machine, but on a machine busy with other builds it may wait long for a core: only a
    // stuck server reaches the bound.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{fds[0], POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        char c = 0;
        const ssize_t got = ::read(fds[0], &c, 1);
        if (got <= 0 || c == '\n')
            break;
        number.push_back(c);
    }
    ::close(fds[0]);
    if (!number.empty())
        display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace Karnwick::Testing

// SDL's X11 video driver starts D-Bus (input methods, screen saver), whose library keeps one allocation
// for the life of the process; the leak checker of the sanitizer builds is told to ignore it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
