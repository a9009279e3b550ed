// The form of every resource deserializer: it receives the loader that resolves the request and the
// resource's resolved identity (the data offset of its FAT entry, or the key itself when the archive
// has none; GameResourceLoader::ReadResource reads either), reads the bytes with
// GameResourceLoader::ReadResource, builds its object, keeps it in an owning list (the loader's or its
// own subsystem's) and returns a plain pointer to it, or null when the data is unusable.
//
// Deserializers run inside Requests::Resolve, under the request lock, and may queue further requests
// (they are resolved in the same run, in queue order). Requests::CurrentKey gives the key as queued.
#pragma once

#include <cstdint>
#include <functional>
#include <typeinfo>

namespace Engine::Resource {

class GameResourceLoader;

using Deserializer = std::function<void*(GameResourceLoader& loader, std::uint32_t identity)>;

// The tag of the kind of object a deserializer builds, told by the deserializer itself: the same function,
// or a callable of the same type (the kinds of resource in DeserializerRegistry.h name deserializers, and
// each registered one has its own tag). The loader's cache keeps it with every object a resolution builds,
// and a request takes such an object only when its own deserializer is of that kind, so that a key used in
// two roles (or two keys sharing one entry) never hands one kind of object to code that expects another.
class DeserializerTag {
public:
    // No kind: what an empty deserializer gives. An object entered into the cache without a kind (by its
    // owner, not by a resolution) goes to any request.
    DeserializerTag() = default;
    static DeserializerTag Of(const Deserializer& deserializer);
    bool Known() const { return type_ != nullptr; }

    friend bool operator==(const DeserializerTag& a, const DeserializerTag& b) {
        if (a.type_ == nullptr || b.type_ == nullptr)
            return a.type_ == b.type_;
        return *a.type_ == *b.type_ && a.function_ == b.function_;
    }

private:
    using Function = void* (*)(GameResourceLoader&, std::uint32_t);
    const std::type_info* type_ = nullptr;
    Function function_ = nullptr; // when the deserializer is a plain function
};

inline DeserializerTag DeserializerTag::Of(const Deserializer& deserializer) {
    DeserializerTag kind;
    if (!deserializer)
        return kind;
    kind.type_ = &deserializer.target_type();
    if (const Function* function = deserializer.target<Function>())
        kind.function_ = *function;
    return kind;
}

} // namespace Engine::Resource
