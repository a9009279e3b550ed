/*
 * Turns the startup arguments into the start-map request in the app state. The short overload
 * builds the list of number and name pairs from the menus' maps and passes it to the long one,
 * which reads the arguments first and looks the name up afterwards. Without a map option the
 * result is true and the request keeps its default values.
 */
#include "app/CommandLine.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "menus/MenuHooks.h"

#include <SDL.h>

#include <optional>
#include <string_view>

namespace Engine::Core {

bool ParseCommandLine(int argc, char** argv) {
    SpecialLoadMapList maps;
    for (Menu::SpecialLoadMap& map : Menu::SpecialLoadMaps())
        maps.emplace_back(map.number, std::move(map.name));
    return ParseCommandLine(argc, argv, maps);
}

bool ParseCommandLine(int argc, char** argv, const SpecialLoadMapList& maps) {
    StartMapRequest& request = App().startMap;
    // Reset first, so a call that fails or finds no option leaves no earlier request behind.
    request = StartMapRequest{};

    std::optional<std::string> name;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] ? argv[i] : "";
        std::optional<std::string> given;
        if (argument == "--map") {
            // A missing or null value becomes an empty string, which the check below rejects.
            given = i + 1 < argc && argv[i + 1] ? std::string(argv[i + 1]) : std::string();
            if (i + 1 < argc)
                ++i;
        } else if (argument.starts_with("--map=")) {
            given = std::string(argument.substr(6));
        } else {
            Log::WarnFormatted("Ignoring unknown startup option: %s", std::string(argument).c_str());
            continue;
        }
        if (name) {
            Log::Error("--map may only be specified once");
            return false;
        }
        // "--map --other" takes "--other" as the value and fails here.
        if (given->empty() || given->starts_with("--")) {
            Log::Error("--map requires a Special Load Map name, for example --map 055_AccessRoom_V2");
            return false;
        }
        name = std::move(given);
    }
    if (!name)
        return true;

    for (const auto& [index, mapName] : maps) {
        // Case is ignored, and the first match in list order wins.
        if (SDL_strcasecmp(mapName.c_str(), name->c_str()) == 0) {
            request.index = index;
            request.present = true;
            Log::InfoFormatted("startup: Special Load Map '%s' (index %u)", mapName.c_str(), index);
            return true;
        }
    }
    Log::ErrorFormatted("Unknown Special Load Map: %s", name->c_str());
    return false;
}

} // namespace Engine::Core
