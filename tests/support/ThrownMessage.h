// The message of the standard exception a call throws ("" when it throws none), so that a table of calls
// can be checked against their fixed error texts.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace Karnwick::Testing {

inline std::string ThrownMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace Karnwick::Testing
