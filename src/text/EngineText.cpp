#include "text/EngineText.h"

namespace Engine::Text {
namespace {

TranslationMap installed;

} // namespace

// Idle form until localisation is built: translations first, then the few defaults the shell draws.
std::string LookupEngineText(std::string_view key) {
    if (const auto it = installed.find(std::string(key)); it != installed.end())
        return it->second;
    if (key == "Loading")
        return "Loading";
    return "!MISSING!";
}

void InstallEngineTextTranslations(TranslationMap translations) {
    installed.swap(translations);
}

} // namespace Engine::Text
