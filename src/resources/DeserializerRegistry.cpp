/*
 * Keeps one process-wide map from kind name to deserializer, filled at set-up and searched when
 * requests are queued.
 */
#include "resources/DeserializerRegistry.h"

#include <map>
#include <string>

namespace Engine::Resource {

namespace {

// Built on first use; the transparent comparison lets find take a string_view without making a
// string.
std::map<std::string, Deserializer, std::less<>>& Registered() {
    static std::map<std::string, Deserializer, std::less<>> registered;
    return registered;
}

} // namespace

void RegisterDeserializer(std::string_view kind, Deserializer deserializer) {
    Registered().insert_or_assign(std::string(kind), std::move(deserializer));
}

// The pointer leads into the map and is good until that kind is removed.
const Deserializer* FindDeserializer(std::string_view kind) {
    const auto it = Registered().find(kind);
    return it == Registered().end() ? nullptr : &it->second;
}

void UnregisterDeserializer(std::string_view kind) {
    if (const auto it = Registered().find(kind); it != Registered().end())
        Registered().erase(it);
}

void ClearDeserializers() {
    Registered().clear();
}

} // namespace Engine::Resource
