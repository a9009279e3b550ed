/*
 * Filters a log by splitting it into lines and joining those without the text.
 */
#include "support/LogLines.h"

#include <sstream>

namespace Karnwick::Testing {

bool RemoveLogLines(std::string& log, std::string_view text) {
    std::istringstream lines(log);
    std::string kept;
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        // Kept lines are ended with a newline even if the last had none; an empty text matches
        // every line.
        if (line.find(text) != std::string::npos)
            found = true;
        else
            kept += line + "\n";
    }
    log = kept;
    return found;
}

} // namespace Karnwick::Testing
