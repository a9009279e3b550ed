// The build constants come from the build: the commit, the build time and the community address.
#include "menus/pages/MainMenu.h"

#include <cstdio>

#ifndef KARNWICK_BUILD_COMMIT
#define KARNWICK_BUILD_COMMIT "00000000"
#endif
#ifndef KARNWICK_BUILD_TIME
#define KARNWICK_BUILD_TIME "2026-01-01 00:00:00"
#endif
#ifndef KARNWICK_COMMUNITY_URL
#define KARNWICK_COMMUNITY_URL "https://karnwick.example/talk"
#endif

namespace Engine::Menu {

std::string_view CommunityUrl() {
    return KARNWICK_COMMUNITY_URL;
}

const std::string& BuildLabel() {
    static const std::string label = [] {
        char text[128];
        std::snprintf(text, sizeof text, "Karnwick 0.4.1: %s (build time %s)", KARNWICK_BUILD_COMMIT,
                      KARNWICK_BUILD_TIME);
        return std::string(text);
    }();
    return label;
}

} // namespace Engine::Menu
