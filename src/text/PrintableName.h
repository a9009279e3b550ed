// Names from the file system (language pack folders) enter log lines with their control bytes shown as
// "?", so that a folder name cannot forge a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace Engine::Text {

std::string PrintableName(std::string_view name);

} // namespace Engine::Text
