// The 512-bit form of settling two plain parts together (ChildTransformPairs.h): each part's 4x4 rows in one
// vector, four rows of four lanes. Compiled on its own for 512-bit vectors and called only where the
// processor has them.
#pragma once

#include "world/objects/GameObject.h"

namespace vur::ziz::Detail {

// What the 256-bit form of a plain pair does, from the owner's rows read once into the record's cache (row k
// of the inverse in rows[k], of the owner's world transform in rows[4 + k], the low four lanes of each
// read): the child transforms into firstOut and secondOut, then the parts' world transforms, with the same
// operations in the same order for each part, so the same bits. Returns false with nothing changed when the
// rows either part's products read hold a NaN.
bool SettlePairSixteen(const PartOwner::PairRows& cache, GameObject& first, GameObject& second,
                       Engine::World::TransformValue& firstOut, Engine::World::TransformValue& secondOut);

} // namespace vur::ziz::Detail
