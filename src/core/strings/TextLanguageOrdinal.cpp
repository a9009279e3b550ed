/*
 * Holds the ordinal and its mutex as function-local statics, built once at first use.
 */
#include "core/strings/TextLanguageOrdinal.h"

namespace Engine::Text {

std::atomic<int>& CurrentTextLanguageOrdinal() {
    static std::atomic<int> ordinal{0};
    return ordinal;
}

std::mutex& TextLanguageMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace Engine::Text
