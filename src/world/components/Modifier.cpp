/*
 * Frees modifier records, singly or over a range of pointers, in a fixed release order.
 */
#include "world/components/Modifier.h"

namespace Engine::World::Components {

void DestroyModifierRecord(Modifier* modifier) {
    if (!modifier)
        return;
    // Popping fixes the order that clearing the vector would leave open: three slots go 2, 1, 0.
    while (!modifier->payloads.empty())
        modifier->payloads.pop_back();
    for (int i = 0; i < 2; ++i) {
        modifier->referenceValues[i] = 0;
        modifier->references[i].reset();
    }
    delete modifier;
}

void DeleteModifierRange(Modifier* const* first, Modifier* const* last) {
    for (; first != last; ++first)
        DestroyModifierRecord(*first);
}

} // namespace Engine::World::Components
