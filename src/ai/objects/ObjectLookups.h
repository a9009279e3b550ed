// How scripts name objects and their resources: a 32-bit value is an object token or the resource key of
// a loaded object; a small reference number names an entry of the reference record of an object's visual,
// a value of 0x1000000 or more a resource by key. Every lookup answers null for what it cannot resolve.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Render {
struct ReferenceRecord;
}

namespace Engine::AI {

// The object of a token (live or not), else the loaded object of a resource key when it has a token.
vur::ziz::GameObject* ObjectFromToken(std::uint32_t value);

// The token of the object whose script runs (the current object register), 0 when the registry does not
// hold it.
std::uint32_t RunningObjectToken();
// Whether the registry still holds a live object under the token: false once a script's object was freed
// or unloaded (its instance and code may be gone with it).
bool LiveUnderToken(std::uint32_t token);

// A reference of an object: a resource key gives its loaded reference record; a number the object's
// visual's record (kind 4: its entry number modulo the list length) for a live object with a visual set.
Render::ReferenceRecord* ResolveResourceRef(vur::ziz::GameObject* object, std::uint32_t reference);

// A 120-byte element of a reference's kind-5 record, through entry `subIndex` of a kind-4 list (in the
// third game an index past the end takes the last entry).
std::uint8_t* ResourceRefElement(vur::ziz::GameObject* object, std::uint32_t reference, std::int32_t subIndex,
                                 std::int32_t elementIndex);

} // namespace Engine::AI
