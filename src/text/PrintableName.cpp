/*
 * Replaces control bytes one for one, keeping the length; bytes from 0x80 up pass unchanged.
 */
#include "text/PrintableName.h"

namespace Engine::Text {

std::string PrintableName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return shown;
}

} // namespace Engine::Text
