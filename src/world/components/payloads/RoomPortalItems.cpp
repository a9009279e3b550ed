/*
 * Supplies the geometry and the member list behind kind-36 modifiers. The quad builder works from
 * the box corners alone, while the item search walks an object's modifiers and marks each member
 * it returns, so calling it changes those members.
 */
#include "world/components/payloads/RoomPortalItems.h"

#include "world/components/framework/Modifier.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/GameObject.h"

#include <cmath>

namespace Engine::World::Components {

Kind36Quad BuildKind36Quad(const float (&boxMin)[3], const float (&boxMax)[3]) {
    const float d[3] = {std::fabs(boxMax[0] - boxMin[0]), std::fabs(boxMax[1] - boxMin[1]),
                        std::fabs(boxMax[2] - boxMin[2])};
    int t = 2;
    if (d[0] < d[1] && d[0] < d[2])
        t = 0;
    else if (d[1] < d[0] && d[1] < d[2])
        t = 1;
    // u and v are the two axes other than t. A box of 4 by 0.2 by 3 gives t = 1, u = 0, v = 2.
    const int u = t == 0 ? 1 : 0;
    const int v = t == 2 ? 1 : 2;
    Kind36Quad quad;
    const float middle = boxMin[t] + (boxMax[t] - boxMin[t]) / 2.0f;
    const float us[4] = {boxMin[u], boxMax[u], boxMax[u], boxMin[u]};
    const float vs[4] = {boxMin[v], boxMin[v], boxMax[v], boxMax[v]};
    for (int i = 0; i < 4; ++i) {
        quad.corners[i][t] = middle;
        quad.corners[i][u] = us[i];
        quad.corners[i][v] = vs[i];
    }
    float a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = quad.corners[0][i] - quad.corners[1][i];
        b[i] = quad.corners[1][i] - quad.corners[2][i];
    }
    // Cross product of two edges, so its length is the quad's area: the 4 by 0.2 by 3 box gives
    // (0, -12, 0).
    quad.normal[0] = a[1] * b[2] - a[2] * b[1];
    quad.normal[1] = a[2] * b[0] - a[0] * b[2];
    quad.normal[2] = a[0] * b[1] - a[1] * b[0];
    return quad;
}

Kind36Items FindKind36Items(vur::ziz::GameObject* object) {
    Kind36Items items;
    if (!object)
        return items;
    for (Modifier* m : object->modifiers) {
        if (!m || m->kind != 36 || !m->payload)
            continue;
        const auto* list = static_cast<const Resource::ObjectList*>(m->resourceSlot);
        // The first kind-36 modifier with a payload decides; later ones are not consulted.
        if (!list)
            return items;
        // Set before the loop, so a loaded list without usable members still counts as found.
        items.found = true;
        for (vur::ziz::GameObject* entry : list->objects) {
            // Low bits 01 mark an entry that is not a usable pointer, so this test must come
            // before the dereference below.
            if (!entry || (reinterpret_cast<std::uintptr_t>(entry) & 3u) == 1u)
                continue;
            entry->kind36Member = 1;
            items.objects.push_back(entry);
        }
        return items;
    }
    return items;
}

} // namespace Engine::World::Components
