#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/NavigationWriters.h"

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t GridSetKey = 0x0A001601u;
constexpr std::uint32_t LowerGridKey = 0x0A001602u, UpperGridKey = 0x0A001603u;
constexpr std::uint32_t LowerPayloadKey = 0x0A001604u, UpperPayloadKey = 0x0A001605u;
constexpr std::uint32_t NetworkSetKey = 0x0A001606u, NetworkKey = 0x0A001607u;
constexpr std::uint32_t RootLinksKey = 0x0A001612u, NodeLinksKey = 0x0A001613u;

// One cell of 4 x 4 sub-cells, open ground (value 1) with a portal in its last sub-cell: low nibble 2 on
// the lower grid, 4 on the upper one.
std::vector<std::uint8_t> GridRecord(std::uint32_t key, std::uint32_t payloadKey, float level) {
    GridHeaderWriter header;
    header.PayloadKey(payloadKey)
        .Level(level)
        .Origin(DemoNavigationOrigin[0], DemoNavigationOrigin[1])
        .Size(1, 1)
        .Subdivision(4)
        .Offsets({0});
    return PackWriter().Record(key, header.Bytes()).Take();
}

std::vector<std::uint8_t> PayloadRecord(std::uint32_t key, std::uint8_t portal) {
    PayloadWriter payload;
    payload.Add(CellWriter().Short(15, 1).Single(portal).Encoded());
    return PackWriter().Record(key, payload.Bytes()).Take();
}

} // namespace

DemoContent DemoNavigationContent() {
    GaoWriter root = DemoPlacedObject("navigation root", -38, -38, 0);
    root.mask = 0x2000 | 0x40000;
    root.linksKey = RootLinksKey;
    GaoWriter node = DemoPlacedObject("navigation node", -38, -35, 0);
    node.mask = 0x2000 | 0x40000;
    node.linksKey = NodeLinksKey;
    PackWriter records;
    records.Record(RootLinksKey, LinksResource({{NetworkKey, {{1, DemoNavigationNodeKey, 0}}}}));
    records.Record(NodeLinksKey, LinksResource({{NetworkKey, {{1, DemoNavigationRootKey, 0}}}}));
    return {{{DemoNavigationRootKey, root.Bytes()}, {DemoNavigationNodeKey, node.Bytes()}},
            records.Take(),
            {},
            {},
            {}};
}

DemoNavigation DemoWorldNavigation() {
    DemoNavigation navigation;
    navigation.gridSetKey = GridSetKey;
    navigation.networkSetKey = NetworkSetKey;
    navigation.gridSet =
        PackWriter().Record(GridSetKey, GridSetResource({LowerGridKey, UpperGridKey})).Take();
    navigation.networkSet = PackWriter().Record(NetworkSetKey, NetworkSetResource({NetworkKey})).Take();
    navigation.grids = GridRecord(LowerGridKey, LowerPayloadKey, 0.0f);
    const std::vector<std::uint8_t> upper = GridRecord(UpperGridKey, UpperPayloadKey, DemoUpperGridLevel);
    navigation.grids.insert(navigation.grids.end(), upper.begin(), upper.end());
    navigation.networks = PackWriter().Record(NetworkKey, NetworkResource(DemoNavigationRootKey)).Take();
    navigation.payloads = PayloadRecord(LowerPayloadKey, 2);
    const std::vector<std::uint8_t> upperPayload = PayloadRecord(UpperPayloadKey, 4);
    navigation.payloads.insert(navigation.payloads.end(), upperPayload.begin(), upperPayload.end());
    return navigation;
}

} // namespace Karnwick::Testing
