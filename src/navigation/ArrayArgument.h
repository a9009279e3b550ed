// Array arguments of the navigation natives: a script passes an array variable by reference, and the
// native takes it off the value stack to learn where its elements are and how many there are, so that it
// never writes beyond them. The grid path native writes three-float points, the cell-value native 32-bit
// integers.
#pragma once

#include <cstdint>

namespace Engine::AI {
struct Node;
}
namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Navigation {

inline constexpr std::uint16_t IntegerTypeCode = 33; // 4 bytes
inline constexpr std::uint16_t VectorTypeCode = 37;  // three floats, 12 bytes

struct ArrayArgument {
    void* data = nullptr;    // first element, or null
    std::int32_t count = 0;  // elements; 0 with a null address
    std::uint32_t spare = 0; // carries nothing
};

// Takes the top item off the value stack (in every case) and finds the array it refers to: element kind 0
// wants integers, kind 1 vectors. A local array of the running function gives its declared length;
// otherwise, with a loader, the one array variable of the loader's AI variable blocks that starts at the
// item's address. Anything else gives {null, 0}.
ArrayArgument ReadArrayArgument(Resource::GameResourceLoader* loader, int elementKind, const AI::Node* node);

} // namespace Engine::Navigation
