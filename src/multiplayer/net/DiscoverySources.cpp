/*
 * Judges a probe's sender in two independent steps: whether its address is local enough to answer,
 * and whether that address was answered too recently. Both steps try the IPv4 form of an address
 * first, so a mapped IPv6 address follows the IPv4 rules and shares the IPv4 entry. The limiter
 * keeps an unsorted table that it scans in full for a new address, and the caller supplies the
 * clock in milliseconds.
 */
#include "multiplayer/net/DiscoverySources.h"

#include <algorithm>
#include <cstring>

namespace Engine::Multiplayer {
namespace {

bool InRange(std::uint32_t address, std::uint32_t network, int prefix) {
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return (address & mask) == network;
}

bool IsAnswerableIPv4(std::uint32_t address, std::span<const InterfaceAddress> interfaces) {
    if (InRange(address, 0x00000000, 8) || address >= 0xE0000000) // "this network", multicast, reserved
        return false;
    for (const InterfaceAddress& local : interfaces) {
        const std::uint32_t host = ~local.netmask;
        // A subnet's broadcast address (a /31 or /32 has none).
        if (local.netmask != 0 && host > 1 && (address & host) == host &&
            (address & local.netmask) == (local.address & local.netmask))
            return false;
    }
    if (InRange(address, 0x7F000000, 8) || InRange(address, 0x0A000000, 8) ||
        InRange(address, 0xAC100000, 12) || InRange(address, 0xC0A80000, 16) ||
        InRange(address, 0xA9FE0000, 16))
        return true;
    return std::any_of(interfaces.begin(), interfaces.end(), [&](const InterfaceAddress& local) {
        // A zero netmask would match every address, so such an interface admits none.
        return local.netmask != 0 && (address & local.netmask) == (local.address & local.netmask);
    });
}

std::array<std::uint8_t, 16> AddressKey(const SocketAddress& source) {
    std::array<std::uint8_t, 16> key{};
    if (const std::optional<std::uint32_t> v4 = source.IPv4()) {
        // IPv4 takes the mapped form ::ffff:a.b.c.d, which keeps both families apart in one key
        // type.
        key[10] = key[11] = 0xFF;
        for (int i = 0; i < 4; ++i)
            key[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*v4 >> (24 - 8 * i));
    } else if (const std::optional<in6_addr> v6 = source.IPv6()) {
        std::memcpy(key.data(), v6->s6_addr, 16);
    }
    return key;
}

} // namespace

bool IsAnswerableDiscoverySource(const SocketAddress& source, std::span<const InterfaceAddress> interfaces) {
    if (const std::optional<std::uint32_t> v4 = source.IPv4())
        return IsAnswerableIPv4(*v4, interfaces);
    if (const std::optional<in6_addr> v6 = source.IPv6()) {
        const in6_addr address = *v6;
        return IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_LINKLOCAL(&address);
    }
    return false;
}

bool DiscoveryAnswerLimiter::Allow(const SocketAddress& source, std::uint64_t now) {
    const std::array<std::uint8_t, 16> key = AddressKey(source);
    Entry* oldest = nullptr;
    for (std::size_t i = 0; i < count_; ++i) {
        Entry& entry = entries_[i];
        if (entry.address == key) {
            // The first test keeps the unsigned difference from wrapping when the clock steps
            // back. A refusal leaves answeredAt alone: after an answer at 100, a probe at 300 is
            // refused and one at 350 passes.
            if (now >= entry.answeredAt && now - entry.answeredAt < IntervalMs)
                return false;
            entry.answeredAt = now;
            return true;
        }
        if (!oldest || entry.answeredAt < oldest->answeredAt)
            oldest = &entry;
    }
    // With the table full the scan has visited every entry, so oldest is not null here.
    Entry& slot = count_ < Capacity ? entries_[count_++] : *oldest;
    slot.address = key;
    slot.answeredAt = now;
    return true;
}

} // namespace Engine::Multiplayer
