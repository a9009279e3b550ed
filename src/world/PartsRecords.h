// The parts records of animated object groups: each shared by the part objects of one group, which count
// their uses; the global list owns them.
#pragma once

#include "world/GameObject.h"

#include <memory>
#include <vector>

namespace Engine::World::PartsRecords {

std::vector<std::unique_ptr<vur::ziz::PartsRecord>>& All();
// Erases a record from the list, which frees it; a record the list does not hold is left alone.
void Destroy(vur::ziz::PartsRecord* record);

} // namespace Engine::World::PartsRecords
