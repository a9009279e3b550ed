// The game objects' registry and their visual records.
#pragma once

namespace Engine::World {

struct ObjectVisual;

// Frees a visual record with its shared data, graphic trees, scratch and texture slot.
void DeleteObjectVisual(ObjectVisual* visual);

namespace Objects {
// Clears the object registry (releasing every registered object) and advances its token base.
void ClearRegistry();
} // namespace Objects

} // namespace Engine::World
