// The program's main function: start-up, the main loop, teardown.
#pragma once

namespace Engine::Core {

// Returns the exit code: 0 after a normal end of the main loop, 1 when start-up failed or an exception
// escaped start-up or the main loop.
int Main(int argc, char** argv);
// Runs the main loop; 1 when an exception escaped it (logged as "Engine execution failed: %s").
int Run();

// The text logged for an exception that is not a standard one and so carries no message.
inline constexpr const char* UnknownExceptionText = "unknown exception";

} // namespace Engine::Core
