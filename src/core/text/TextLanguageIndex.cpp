/*
 * Keeps the language index in a function-local static, starting at 0.
 */
#include "core/text/TextLanguageIndex.h"

namespace Engine::Text {

int& CurrentLanguageIndex() {
    static int index = 0;
    return index;
}

} // namespace Engine::Text
