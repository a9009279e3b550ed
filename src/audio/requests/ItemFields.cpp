/*
 * Lists an item's markers without copying their text: names point into the item, and values are
 * reinterpreted bit for bit.
 */
#include "audio/requests/ItemFields.h"

#include <bit>

namespace Engine::Audio::Requests::Fields {

std::vector<Marker> Markers(const Item& item) {
    std::vector<Marker> markers;
    markers.reserve(item.strings.size());
    for (const Vusk::StringEntry& entry : item.strings)
        markers.push_back({&entry.text, std::bit_cast<float>(entry.value)});
    return markers;
}

} // namespace Engine::Audio::Requests::Fields
