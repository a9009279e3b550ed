/*
 * Writes the program's log through one process-wide LoggerState, whose mutex guards the stream,
 * the flush time and the clock. The formatted functions build their text first, outside the lock,
 * and pass it to Write, which drops it unless Open has succeeded. Write then decides whether the
 * line is flushed now or stays buffered.
 */
#include "core/Log.h"

#include "core/Files.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace Engine::Log {
namespace {

constexpr std::int64_t FlushInterval = 1'000'000'000;

struct LoggerState {
    std::mutex mutex;
    std::ofstream stream;
    std::int64_t lastFlush = 0;
    std::function<std::int64_t()> clock;
};

LoggerState& State() {
    // Built on first use, so logging also works from the initializers of other static objects.
    static LoggerState state;
    return state;
}

// The caller holds the mutex, because the replaceable clock is read here.
std::int64_t Now(const LoggerState& state) {
    if (state.clock)
        return state.clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* LevelName(Level level) {
    static constexpr const char* names[] = {"debug", "info", "warn", "error", "critical"};
    // The level must be 0 to 4, as it indexes the array directly; Write checks this before
    // calling.
    return names[level];
}

std::string FormatList(const char* format, va_list args) {
    if (format == nullptr)
        return {};
    va_list measure;
    // Measuring uses up an argument list, so it works on a copy and leaves args intact for the
    // second pass.
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0)
        return {};
    // The extra character is room for the terminator that vsnprintf writes. For "%d" with 42, n is
    // 2, the buffer holds 3 and the final resize cuts it back to 2.
    std::string result(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(result.data(), result.size(), format, args);
    result.resize(static_cast<std::size_t>(n));
    return result;
}

} // namespace

bool Open() {
    LoggerState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.stream.is_open())
        return true;
    state.stream.clear();
    state.stream.open(Files::ResolvePath("karnwick.log"), std::ios::out | std::ios::trunc);
    // Starts the flush interval at the opening, so early routine lines are buffered too.
    state.lastFlush = Now(state);
    return state.stream.is_open();
}

void Close() {
    LoggerState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.stream.is_open())
        return;
    state.stream.flush();
    state.stream.close();
}

bool IsOpen() {
    LoggerState& state = State();
    std::lock_guard lock(state.mutex);
    return state.stream.is_open();
}

void Write(Level level, std::string_view text) {
    if (level < Debug || level > CriticalLevel)
        return;
    LoggerState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.stream.is_open())
        return;
    state.stream << '[' << LevelName(level) << "] ";
    state.stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    state.stream << '\n';
    const std::int64_t now = Now(state);
    // After a flush at 5.0 s, an info line at 5.4 s stays buffered and one at 6.0 s flushes both.
    // No timer runs, so a buffered line waits for a later write or for Close.
    if (level >= ErrorLevel || now - state.lastFlush >= FlushInterval) {
        state.stream.flush();
        state.lastFlush = now;
    }
}

void Warn(std::string_view text) {
    Write(Warning, text);
}
void Error(std::string_view text) {
    Write(ErrorLevel, text);
}
void Critical(std::string_view text) {
    Write(CriticalLevel, text);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = FormatList(format, args);
    va_end(args);
    return result;
}

// Each wrapper needs its own body because va_start works only inside the function that has the
// variable arguments. The text is formatted even while the log is closed, and it outlives the
// Write call that views it.
#define KARNWICK_FORMATTED_WRAPPER(Name, level)                                                              \
    void Name(const char* format, ...) {                                                                     \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        const std::string text = FormatList(format, args);                                                   \
        va_end(args);                                                                                        \
        Write(level, text);                                                                                  \
    }

KARNWICK_FORMATTED_WRAPPER(InfoFormatted, Info)
KARNWICK_FORMATTED_WRAPPER(InfoFormattedSize, Info)
KARNWICK_FORMATTED_WRAPPER(WarnFormatted, Warning)
KARNWICK_FORMATTED_WRAPPER(WarnFormatted2, Warning)
KARNWICK_FORMATTED_WRAPPER(WarnFormattedU32, Warning)
KARNWICK_FORMATTED_WRAPPER(WarnFormattedInts, Warning)
KARNWICK_FORMATTED_WRAPPER(ErrorFormatted, ErrorLevel)
KARNWICK_FORMATTED_WRAPPER(ErrorFormatted2, ErrorLevel)
KARNWICK_FORMATTED_WRAPPER(ErrorFormatted3, ErrorLevel)
KARNWICK_FORMATTED_WRAPPER(ErrorFormattedU32, ErrorLevel)
KARNWICK_FORMATTED_WRAPPER(ErrorFormattedU32Text, ErrorLevel)

#undef KARNWICK_FORMATTED_WRAPPER

void SetClockForTesting(std::function<std::int64_t()> clock) {
    LoggerState& state = State();
    std::lock_guard lock(state.mutex);
    // The clock is called with the mutex held, so it must not log itself: the mutex is not
    // recursive. lastFlush keeps the old clock's reading until the next flush or opening.
    state.clock = std::move(clock);
}

} // namespace Engine::Log
