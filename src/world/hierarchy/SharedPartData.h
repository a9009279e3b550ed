// A part object's data records: a part shows the variants of a group record that it may share with
// another object (flag 0x800000, counted by its users), and keeps its own behaviour values (flag 0x2000).
#pragma once

#include "world/objects/GameObject.h"

namespace Engine::World {

// Gives the part's group record back (GameObject::ReleasePartsRecord).
void ReleaseSharedData(vur::ziz::GameObject& part);
// The part's own behaviour values start again from their defaults, and it carries them (flag 0x2000).
void ResetOwnData(vur::ziz::GameObject& part);
// The part takes one more use of the group record and shows its variants (flag 0x800000); the record it
// held before is given back first.
void ShareGroupRecord(vur::ziz::GameObject& part, vur::ziz::PartsRecord& record);
// Strips the part's visual: its emitter set is shut down, the trees it holds are given back, and the
// visual shows nothing and names no elements.
void StripPartVisual(vur::ziz::GameObject& part);

} // namespace Engine::World
