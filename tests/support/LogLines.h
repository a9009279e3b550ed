// Log text as tests read it: removing the lines a test expects, so that what remains can be checked
// for any error or warning.
#pragma once

#include <string>
#include <string_view>

namespace Karnwick::Testing {

// Removes every line that contains the text; whether there was one.
bool RemoveLogLines(std::string& log, std::string_view text);

} // namespace Karnwick::Testing
