// The sound lists of objects' kind-15 volumes: list 0 plays on entering the volume, list 1 on leaving.
#include "audio/session/Session.h"

#include "core/AppState.h"
#include "world/components/sound/SoundPayloads.h"

#include <vector>

namespace Engine::Audio {

// Both lists run in parallel: ids[i] is the sound, the value at i its category or slot. What
// counts as success differs by game.
bool Session::PlaySoundList(const vur::ziz::GameObject* object,
                            const World::Components::SpatialSoundController& record, int list) {
    const std::vector<std::uint32_t>& ids = list == 0 ? record.firstIds : record.secondIds;
    if (!HasScheduler())
        return true;
    const std::vector<std::uint32_t>& values = list == 0 ? record.firstValues : record.secondValues;
    const bool unattached = (record.mode & 0x8) != 0;
    // A value list shorter than the id list reads as 0 past its end instead of running out of
    // bounds.
    const auto value = [&values](std::size_t i) { return i < values.size() ? values[i] : 0u; };
    switch (Core::CurrentGame()) {
    case 0: {
        bool result = true;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::uint32_t category = value(i);
            // Categories 0, 3, 4 and 5 are skipped, so ids {7, 9} with values {1} play 7 alone:
            // the 9 gets category 0.
            if (ids[i] == 0 || !(category == 1 || category == 2 || category > 5))
                continue;
            if (PlayListEntry(object, unattached ? -1 : 1, static_cast<std::int32_t>(category), ids[i],
                              list == 1) == -1)
                result = false;
        }
        return result;
    }
    case 1: {
        std::int32_t result = 0;
        bool any = false;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] != 0) {
                result = PlayOnSlot(static_cast<std::int32_t>(value(i)), static_cast<std::int32_t>(ids[i]),
                                    unattached ? -1 : 1, object);
                any = true;
            }
        // The last non-zero id decides the result; a list without one counts as success.
        return !any || result != 0;
    }
    default: {
        std::int32_t result = 0;
        for (std::size_t i = 0; i < ids.size(); ++i)
            result = PlayOnSlot(static_cast<std::int32_t>(value(i)), static_cast<std::int32_t>(ids[i]), -1,
                                object);
        // Zero ids are passed on here too, the last call alone decides, and an empty list gives
        // false, unlike in the two cases above.
        return result > 0;
    }
    }
}

} // namespace Engine::Audio
