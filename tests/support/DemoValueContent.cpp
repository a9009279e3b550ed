#include "support/ChannelSetWriter.h"
#include "support/DemoContent.h"
#include "support/ObjectResourceWriters.h"
#include "support/PackWriter.h"

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t TurnChannelsKey = 0x0A001C10u;
// Mask bits of the object: the behaviour section, which names its channel set, and the animation values.
constexpr std::uint32_t ValueMask = 0x2000 | 0x2000000;
// State bit 18: the object takes part in the updates.
constexpr std::uint32_t ValueActiveState = 0x40000;
// Classification of a transform with translation and rotation.
constexpr std::uint32_t ValueTurnedTransform = 0x2 | 0x4;

// The object's own channel: from its placement a quarter turn about the vertical axis in one second,
// then held there.
std::vector<std::uint8_t> TurnChannels() {
    constexpr float x = DemoValueX;
    ChannelSetWriter writer;
    writer.Channel(0x0001 | 0x0004)
        .Key(60, 0x0080)
        .Record(Rec().Block({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1}, ValueTurnedTransform))
        .Key(60, 0x0080)
        .Record(Rec().Block({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, x, 0, 0, 1}, ValueTurnedTransform));
    return writer.Bytes();
}

} // namespace

DemoContent DemoValueContent() {
    DemoContent content;
    GaoWriter object = DemoPlacedObject("value-animated object", DemoValueX, 0, 0);
    object.mask = ValueMask;
    object.stateFlags = ValueActiveState;
    object.channelKey = TurnChannelsKey;
    content.objects.push_back({DemoValueKey, object.Bytes()});
    // The decoder queues the channel set when it reads the object.
    content.records = PackWriter().Record(TurnChannelsKey, TurnChannels()).Take();
    return content;
}

} // namespace Karnwick::Testing
