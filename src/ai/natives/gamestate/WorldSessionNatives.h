// The natives through which a world's script loads world packs, registers worlds in session slots,
// switches slots on and off, reads and sets a slot world's number, activates a slot's objects, loads the
// next world behind the loading screen and asks for a restart of the session. Main thread, inside the
// world step; none of them touches the selection.
//
//   8000 load into slot   8001 activate slot   8002 deactivate slot   8003 slot object token
//   8006 load world       8007 pending object  8009 restart           8011 activate slot objects
//   8012 current slot     8015 set number      8016 get number        8024 value pair
//   8027, 15106 minus one
//
// A slot index that names no slot, or a slot without a world, gives 0 (8003, 8016) or does nothing.
#pragma once

#include "ai/machine/Node.h"

#include <cstdint>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::AI::Natives {

// What 8006 does first: the reference objects scripts set on the world's visuals and on its objects with
// children go (render/ReferenceLinks.h); those the objects' data set stay. Null does nothing.
void ClearScriptReferences(vur::ziz::WorldContainer* world);

Node* LoadWorldPackSlot(Node* node);
Node* ActivateWorldSlot(Node* node);
Node* DeactivateWorldSlot(Node* node);
Node* GetSlotObjectToken(Node* node);
Node* LoadWorld(Node* node);
Node* SetPendingObjectKey(Node* node);
Node* RestartWorldSession(Node* node);
Node* ActivateSlotObjects(Node* node);
Node* GetCurrentWorldSlot(Node* node);
Node* SetSlotWorldNumber(Node* node);
Node* GetSlotWorldNumber(Node* node);
Node* RecordValuePair(Node* node);
Node* ReturnMinusOne(Node* node);

} // namespace Engine::AI::Natives
