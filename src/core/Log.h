// The one log of the program: "karnwick.log" in the working folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Engine::Log {

// 0 debug, 1 info, 2 warn, 3 error, 4 critical; any other number is not a level.
using Level = int;
inline constexpr Level Debug = 0;
inline constexpr Level Info = 1;
inline constexpr Level Warning = 2;
inline constexpr Level ErrorLevel = 3;
inline constexpr Level CriticalLevel = 4;

// Opens (truncating) "karnwick.log" in the working folder; true when it is open. A second call while
// the log is open keeps it as it is.
bool Open();
// Flushes and closes the log; later writes are dropped.
void Close();
bool IsOpen();

// Writes "[level] text" and a line end. Error and critical lines are flushed at once, the others at
// most once a second.
void Write(Level level, std::string_view text);
void Warn(std::string_view text);
void Error(std::string_view text);
void Critical(std::string_view text);

// printf-style formatting into a new string; a null format or a format error gives "".
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formatted wrappers: Format, then one Write at their fixed level.
void InfoFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void InfoFormattedSize(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WarnFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WarnFormatted2(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WarnFormattedU32(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WarnFormattedInts(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorFormatted2(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorFormatted3(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorFormattedU32(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorFormattedU32Text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The monotonic clock (nanoseconds) that decides when routine lines are flushed. Tests replace it;
// an empty function restores the steady clock.
void SetClockForTesting(std::function<std::int64_t()> clock);

} // namespace Engine::Log
