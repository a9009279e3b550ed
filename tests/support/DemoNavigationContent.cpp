/*
 * Builds the demo world's navigation data as packed records: two objects linked to each other in
 * one network, two single-cell grids at different levels, and a scripted navigator that exercises
 * library calls on them and on other demo objects. The pieces refer to one another by key alone: a
 * set names its grids, a grid names its payload, the network names its root object, and each
 * object names its link set. The navigator's script and links use the same network key, so its
 * content depends on the other two builders' records being in the same world.
 */
#include "support/AiResources.h"
#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/NavigationWriters.h"
#include "support/ObjectResourceWriters.h"
#include "support/PackWriter.h"

#include <string>

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t GridSetKey = 0x0A001601u;
constexpr std::uint32_t LowerGridKey = 0x0A001602u, UpperGridKey = 0x0A001603u;
constexpr std::uint32_t LowerPayloadKey = 0x0A001604u, UpperPayloadKey = 0x0A001605u;
// The network's key comes from the shared header because the navigator's script and link set name
// it too.
constexpr std::uint32_t NetworkSetKey = 0x0A001606u, NetworkKey = DemoNavigationNetworkKey;
constexpr std::uint32_t RootLinksKey = 0x0A001612u, NodeLinksKey = 0x0A001613u;

// One cell of 4 x 4 sub-cells, open ground (value 1) with a portal in its last sub-cell: low nibble 2 on
// the lower grid, 4 on the upper one.
std::vector<std::uint8_t> GridRecord(std::uint32_t key, std::uint32_t payloadKey, float level) {
    // The single cell needs one offset, 0, as its data opens the payload. The subdivision of 4 has
    // to agree with the 16 values that PayloadRecord writes.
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
    // Fifteen sub-cells of value 1 and then the portal make 15 + 1 = 16, the full 4 x 4 cell.
    payload.Add(CellWriter().Short(15, 1).Single(portal).Encoded());
    return PackWriter().Record(key, payload.Bytes()).Take();
}

} // namespace

DemoContent DemoNavigationContent() {
    // The two objects stand 3 units apart along y. Their masks are replaced outright, leaving the
    // behaviour and link set bits; without the latter bit linksKey would have no section to go
    // with.
    GaoWriter root = DemoPlacedObject("navigation root", -38, -38, 0);
    root.mask = 0x2000 | 0x40000;
    root.linksKey = RootLinksKey;
    GaoWriter node = DemoPlacedObject("navigation node", -38, -35, 0);
    node.mask = 0x2000 | 0x40000;
    node.linksKey = NodeLinksKey;
    PackWriter records;
    // Each object's set holds one link, to the other object, so the connection can be followed
    // both ways.
    records.Record(RootLinksKey, LinksResource({{NetworkKey, {{1, DemoNavigationNodeKey, 0}}}}));
    records.Record(NodeLinksKey, LinksResource({{NetworkKey, {{1, DemoNavigationRootKey, 0}}}}));
    return {{{DemoNavigationRootKey, root.Bytes()}, {DemoNavigationNodeKey, node.Bytes()}},
            records.Take(),
            {},
            {},
            {}};
}

// Returns each kind of record as its own byte stream, with the two set keys beside them for
// whoever refers to the sets.
DemoNavigation DemoWorldNavigation() {
    DemoNavigation navigation;
    navigation.gridSetKey = GridSetKey;
    navigation.networkSetKey = NetworkSetKey;
    navigation.gridSet =
        PackWriter().Record(GridSetKey, GridSetResource({LowerGridKey, UpperGridKey})).Take();
    navigation.networkSet = PackWriter().Record(NetworkSetKey, NetworkSetResource({NetworkKey})).Take();
    // GridRecord returns complete records, so the upper grid can simply be appended. The grids and
    // the payloads both keep the lower, upper order of the grid set.
    navigation.grids = GridRecord(LowerGridKey, LowerPayloadKey, 0.0f);
    const std::vector<std::uint8_t> upper = GridRecord(UpperGridKey, UpperPayloadKey, DemoUpperGridLevel);
    navigation.grids.insert(navigation.grids.end(), upper.begin(), upper.end());
    // Only the root is named here; the node is tied to the network through the link sets.
    navigation.networks = PackWriter().Record(NetworkKey, NetworkResource(DemoNavigationRootKey)).Take();
    navigation.payloads = PayloadRecord(LowerPayloadKey, 2);
    const std::vector<std::uint8_t> upperPayload = PayloadRecord(UpperPayloadKey, 4);
    navigation.payloads.insert(navigation.payloads.end(), upperPayload.begin(), upperPayload.end());
    return navigation;
}

namespace {

constexpr std::uint32_t NavigatorScriptKey = 0x0A002510u;
constexpr std::uint32_t NavigatorModelKey = 0x0A002511u;
constexpr std::uint32_t NavigatorCodeKey = 0x0A002512u;
constexpr std::uint32_t NavigatorVariablesKey = 0x0A002513u;
constexpr std::uint32_t NavigatorLinksKey = 0x0A002514u;

// Hierarchy, behaviour, a script, an inbox and a link set.
constexpr std::uint32_t NavigatorMask = 0x1000 | 0x2000 | 0x20 | 0x8000 | 0x40000;
// This goes into stateFlags; the same number in the mask above stands for the link set.
constexpr std::uint32_t NavigatorActiveState = 0x40000;
// The navigator rides the chain once attached to the chain's owner.
constexpr std::uint32_t ChainRiderKey = DemoNavigatorKey;

// These helpers return whole script lines, indented and ended by a newline, so that they can be
// joined in the order the arguments are pushed. Labels, in contrast, start at the first column.
std::string NavigatorObject(std::uint32_t key) {
    return " object " + std::to_string(key) + "\n";
}
std::string NavigatorInt(std::int32_t v) {
    return " int " + std::to_string(v) + "\n";
}
// std::to_string keeps six decimals, so 0.5 becomes 0.500000 and anything finer is rounded away.
std::string NavigatorFloat(float v) {
    return " float " + std::to_string(v) + "\n";
}
// Sets the local vector at the offset and pushes it.
std::string NavigatorVector(std::uint32_t offset, float x, float y, float z) {
    // The components sit four bytes apart: offset 32 fills 32, 36 and 40. Two vectors used in one
    // call need offsets at least 12 apart, such as the 0 and 16 below.
    std::string text;
    const float values[3] = {x, y, z};
    for (std::uint32_t i = 0; i < 3; ++i)
        text += " local float " + std::to_string(offset + 4 * i) + "\n float " + std::to_string(values[i]) +
                "\n op assign\n";
    return text + " local vec3 " + std::to_string(offset) + "\n";
}
std::string NavigatorSelect(std::uint32_t key) {
    return NavigatorObject(key) + " op select\n";
}

// The navigator's track: it hangs on the chain's owner, grabs and swings the chain, grabs and traverses the
// tether, switches the trails and sets the floater (each result dropped); then it dumps its link, a
// lower-grid cell value and whether that point is on a grid, and 10 steps later the chain's grab length,
// the tether's swing stage and the chain's swing flag.
std::string NavigatorTrack() {
    std::string text;
    text += NavigatorSelect(ChainRiderKey) + NavigatorObject(DemoChainOwnerKey) + " lib 8156\n lib 4113\n";
    text += NavigatorObject(ChainRiderKey) + NavigatorVector(0, 20.0f, 0.0f, 1.5f) +
            NavigatorVector(16, 1.0f, 0.0f, 0.0f) + " lib 15776\n";
    text += NavigatorObject(ChainRiderKey) + NavigatorInt(1) + NavigatorFloat(0.0f) + NavigatorFloat(1.0f) +
            NavigatorFloat(0.5f) + " lib 15603\n";
    text += NavigatorObject(DemoTetherOwnerKey) + NavigatorVector(0, 20.0f, 0.0f, 2.5f) +
            NavigatorVector(16, 1.0f, 0.0f, 0.0f) + " lib 15765\n lib 4113\n";
    text += NavigatorObject(DemoTetherOwnerKey) + " lib 15767\n";
    // The two calls differ only in their last argument, 0 and then 1, so both settings are run.
    text += NavigatorSelect(DemoTrailBearerKey) + NavigatorInt(-1) + NavigatorInt(0) + " lib 15700\n";
    text += NavigatorSelect(DemoTrailBearerKey) + NavigatorInt(-1) + NavigatorInt(1) + " lib 15700\n";
    text += NavigatorSelect(DemoFloaterKey) + NavigatorInt(5) + " lib 15872\n";
    text += NavigatorInt(static_cast<std::int32_t>(DemoNavigationNetworkKey)) +
            NavigatorObject(DemoNavigatorKey) + NavigatorInt(0) + NavigatorInt(0) + " lib 9500\n";
    // The point lies half a unit in from the grids' origin on both axes, at height 0, the lower
    // grid's level.
    text += NavigatorVector(32, DemoNavigationOrigin[0] + 0.5f, DemoNavigationOrigin[1] + 0.5f, 0.0f) +
            " lib 12655\n";
    text += " lib 12652\n";
    text += NavigatorVector(32, DemoNavigationOrigin[0] + 0.5f, DemoNavigationOrigin[1] + 0.5f, 0.0f) +
            " lib 12653\n";
    text += " lib 4112\n";
    // Every yield names the label right after it, so the script resumes there and moves on by one
    // yield per step. The index keeps the ten labels distinct.
    for (int i = 0; i < 10; ++i)
        text += " yield s" + std::to_string(i) + "\ns" + std::to_string(i) + ":\n";
    text += NavigatorObject(ChainRiderKey) + " lib 15783\n" + NavigatorObject(DemoTetherOwnerKey) +
            " lib 15770\n" + NavigatorObject(ChainRiderKey) + " lib 15710\n lib 4112\n";
    // Yielding to itself for good keeps the script from running off its end or repeating the calls
    // above.
    text += "park:\n yield park\n";
    return text;
}

} // namespace

DemoContent DemoNavigationNativesContent() {
    DemoContent content;
    GaoWriter navigator =
        DemoPlacedObject("navigator", DemoNavigationOrigin[0] + 2.5f, DemoNavigationOrigin[1] + 2.5f, 0);
    navigator.mask = NavigatorMask;
    navigator.stateFlags = NavigatorActiveState;
    // The object names the script record; the model, code and variables keys are handed to
    // AddDemoScript instead.
    navigator.aiModelKey = NavigatorScriptKey;
    navigator.linksKey = NavigatorLinksKey;
    content.objects.push_back({DemoNavigatorKey, navigator.Bytes()});

    PackWriter records, nested, deeper;
    AddDemoScript(records, nested, deeper, NavigatorScriptKey, NavigatorModelKey, NavigatorCodeKey,
                  NavigatorVariablesKey, NavigatorTrack(), VariableSetWriter().Int(0x61, 0));
    // The link runs one way: the navigator names the node, but the node's own set lists only the
    // root.
    records.Record(NavigatorLinksKey,
                   LinksResource({{DemoNavigationNetworkKey, {{1, DemoNavigationNodeKey, 0}}}}));
    // The three writers are emptied only now, after the script and the link set have been added.
    content.records = records.Take();
    content.nestedRecords = nested.Take();
    content.deeperRecords = deeper.Take();
    return content;
}

} // namespace Karnwick::Testing
