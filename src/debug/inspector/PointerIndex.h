// A map from object pointers to 32-bit values that the inspector rebuilds every frame: open addressing
// over a table that keeps its storage, emptied by moving to the next generation instead of clearing the
// table, so that emptying it (once a frame, or once per family search) costs nothing and a frame that
// has grown it allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Debug {

class PointerIndex {
public:
    // Enters the pointer with the value; false (the stored value kept) when it is already there.
    bool Insert(const void* key, std::uint32_t value);
    // The stored value, or null.
    const std::uint32_t* Find(const void* key) const;
    bool Contains(const void* key) const { return Find(key) != nullptr; }
    void Clear();
    std::size_t Size() const { return size_; }

private:
    struct Slot {
        const void* key = nullptr;
        std::uint32_t value = 0;
        std::uint32_t generation = 0; // the slot is in use while this is the table's generation
    };
    void Grow();

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    std::uint32_t generation_ = 1;
};

} // namespace Engine::Debug
