// A table of menu texts by key, built once from an ordered map and then only read: open addressing
// with linear probing over a power-of-two slot array at most half full, the home slot taken from the
// multiplicative hash of the two key words.
#pragma once

#include "text/MenuTextKey.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Engine::Text {

template <class Value> class MenuTextIndex {
public:
    MenuTextIndex() = default;
    explicit MenuTextIndex(std::map<MenuTextKey, Value>&& entries) {
        std::size_t capacity = 8;
        while (capacity < entries.size() * 2)
            capacity *= 2;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c /= 2)
            --shift_;
        slots_.assign(capacity, Slot{});
        values_.reserve(entries.size());
        for (auto& [key, value] : entries) {
            std::size_t at = Home(key);
            while (slots_[at].index != EmptySlot)
                at = (at + 1) & (capacity - 1);
            slots_[at] = {Joined(key), static_cast<std::uint32_t>(values_.size())};
            values_.push_back(std::move(value));
        }
    }

    // The value of the key; null when it has none.
    const Value* Find(MenuTextKey key) const {
        if (values_.empty())
            return nullptr;
        const std::uint64_t joined = Joined(key);
        for (std::size_t at = Home(key);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (slot.index == EmptySlot)
                return nullptr;
            if (slot.key == joined)
                return &values_[slot.index];
        }
    }

    bool empty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }

private:
    static constexpr std::uint32_t EmptySlot = 0xFFFFFFFFu;
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t index = EmptySlot;
    };

    static std::uint64_t Joined(MenuTextKey key) { return std::uint64_t{key.first} << 32 | key.second; }
    std::size_t Home(MenuTextKey key) const {
        return static_cast<std::size_t>((Joined(key) * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    std::vector<Slot> slots_;
    std::vector<Value> values_;
    std::uint32_t shift_ = 61;
};

} // namespace Engine::Text
