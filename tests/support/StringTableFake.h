// A loaded string table for tests: the texts, in order, registered in a game resource loader under a key
// as the text-group loader leaves one (the loader owns it).
//
//   AddStringTable(loader, 0x7E000001, {"(12,-3)Door", "Hall"});
//   loader.FindString(0x7E000001, 1);   // "Hall"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Karnwick::Testing {

void AddStringTable(Engine::Resource::GameResourceLoader& loader, std::uint32_t key,
                    const std::vector<std::string>& texts);

} // namespace Karnwick::Testing
