// Included once by each program's entry file. Under the leak checker (AddressSanitizer builds), the
// records the system's D-Bus library keeps for the connection SDL opens at start-up (where a message bus
// answers) stay until the process ends: SDL closes its connection but leaves the library's shutdown to
// the program, and that shutdown would also end the connections of any other library in the process.
// They are not the program's to free, so their report does not fail the run.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KARNWICK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARNWICK_LEAK_CHECKED 1
#endif
#endif

#if defined(KARNWICK_LEAK_CHECKED)
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif
