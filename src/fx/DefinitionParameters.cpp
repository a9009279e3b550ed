#include "fx/DefinitionParameters.h"

#include <bit>

namespace Engine::FX {

void PlaceNamedParameters(Particles::Definition& definition) {
    for (const NamedParameter& named : NamedParameters)
        definition.*named.field = std::bit_cast<float>(definition.Parameter(named.number));
}

} // namespace Engine::FX
