/*
 * Keeps one shared pointer to the installed step table and falls back to a constant default table
 * while that pointer is null.
 */
#include "world/frame/KindStepTable.h"

namespace Engine::World::Frame {
namespace {
const KindStepTable ownSteps{};
const KindStepTable* installed = nullptr;
} // namespace

const KindStepTable& KindSteps() {
    return installed ? *installed : ownSteps;
}

ScopedKindSteps::ScopedKindSteps(const KindStepTable& table) : previous_(installed) {
    // Only the address is kept, so the table must outlive the scope.
    installed = &table;
}

ScopedKindSteps::~ScopedKindSteps() {
    installed = previous_;
}

} // namespace Engine::World::Frame
