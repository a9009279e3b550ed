// The sources whose discovery probes the race server answers, and the once-per-250-ms limit per source.
#include "multiplayer/net/DiscoverySources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace mp = Engine::Multiplayer;

mp::SocketAddress At(const char* host, std::uint16_t port = 40000) {
    // The parse result is dereferenced unchecked, so host must be a valid address literal, not a
    // name.
    return *mp::ParseAddressLiteral(host, port);
}

TEST(RaceDiscoverySources, OnlyLocalNetworkSourcesAreAnswered) {
    // A machine on a public subnet 203.0.113.0/24 (address .7) and a private 192.168.1.0/24 (address .5).
    const std::vector<mp::InterfaceAddress> interfaces = {
        {0x7F000001, 0xFF000000}, {0xCB007107, 0xFFFFFF00}, {0xC0A80105, 0xFFFFFF00}};
    struct Case {
        const char* source;
        bool answered;
    };
    const Case cases[] = {
        {"127.0.0.1", true},        {"127.45.6.7", true},       {"10.0.0.1", true},
        {"10.255.255.254", true},   {"172.16.0.1", true},       {"172.31.255.254", true},
        {"172.15.255.255", false},  {"172.32.0.1", false},      {"192.168.0.9", true},
        {"192.169.0.1", false},     {"169.254.10.20", true},    {"8.8.8.8", false},
        {"203.0.113.9", true},      {"203.0.114.9", false},     {"203.0.113.255", false},
        {"192.168.1.255", false},   {"192.168.2.255", true},    {"0.0.0.0", false},
        {"0.1.2.3", false},         {"224.0.0.251", false},     {"239.255.255.250", false},
        {"240.0.0.1", false},       {"255.255.255.255", false}, {"::1", true},
        {"fe80::1", true},          {"febf::1", true},          {"fec0::1", false},
        {"2001:db8::1", false},     {"fd00::1", false},         {"::ffff:10.1.2.3", true},
        {"::ffff:8.8.8.8", false},  {"::ffff:203.0.113.200", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mp::IsAnswerableDiscoverySource(At(c.source), interfaces), c.answered) << c.source;
    // Without the interfaces, the public subnet is foreign.
    EXPECT_FALSE(mp::IsAnswerableDiscoverySource(At("203.0.113.9"), {}));
    // A /31 has no broadcast address; a /0 interface mask makes nothing local.
    const std::vector<mp::InterfaceAddress> pointToPoint = {{0xCB007100, 0xFFFFFFFE}, {0x08080808, 0}};
    EXPECT_TRUE(mp::IsAnswerableDiscoverySource(At("203.0.113.1"), pointToPoint));
    EXPECT_FALSE(mp::IsAnswerableDiscoverySource(At("8.8.4.4"), pointToPoint));
}

TEST(RaceDiscoverySources, EachSourceAddressIsAnsweredOncePer250Ms) {
    mp::DiscoveryAnswerLimiter limiter;
    EXPECT_TRUE(limiter.Allow(At("10.0.0.1", 1000), 5000));
    EXPECT_FALSE(limiter.Allow(At("10.0.0.1", 1000), 5000));
    EXPECT_FALSE(limiter.Allow(At("10.0.0.1", 2000), 5249)) << "another port of the same address";
    EXPECT_FALSE(limiter.Allow(At("::ffff:10.0.0.1"), 5100)) << "the IPv4-mapped form is the same address";
    EXPECT_TRUE(limiter.Allow(At("10.0.0.2", 1000), 5000));
    EXPECT_TRUE(limiter.Allow(At("::1"), 5000));
    // Exactly 250 ms after the answer at 5000 is enough. The refused probes in between, the last
    // at 5249, did not push the time back.
    EXPECT_TRUE(limiter.Allow(At("10.0.0.1", 1000), 5250));
    // The interval now runs from 5250, so 5499 is 249 ms later and still too early.
    EXPECT_FALSE(limiter.Allow(At("10.0.0.1", 1000), 5499));
    limiter.Clear();
    EXPECT_TRUE(limiter.Allow(At("10.0.0.1", 1000), 5499));
}

// With the table full, the source answered longest ago is forgotten, and only it.
TEST(RaceDiscoverySources, AFullTableForgetsTheOldestSource) {
    mp::DiscoveryAnswerLimiter limiter;
    auto source = [](std::uint32_t n) { return mp::SocketAddress::FromIPv4(0x0A000000 + n, 1); };
    // The times rise with n, which makes source 0 the oldest and source 1 the next to go.
    for (std::uint32_t n = 0; n < mp::DiscoveryAnswerLimiter::Capacity; ++n)
        ASSERT_TRUE(limiter.Allow(source(n), 1000 + n));
    EXPECT_TRUE(limiter.Allow(source(100), 1100));
    // Source 0 was answered at 1000, only 100 ms ago, so it can pass only because source 100 took
    // its place. Its return in turn pushes out source 1, which is why the next check uses source
    // 2.
    EXPECT_TRUE(limiter.Allow(source(0), 1100)) << "the oldest was forgotten";
    EXPECT_FALSE(limiter.Allow(source(2), 1100)) << "the others are kept";
    EXPECT_FALSE(limiter.Allow(source(100), 1100));
}

} // namespace
