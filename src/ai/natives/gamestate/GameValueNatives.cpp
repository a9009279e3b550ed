// Game-wide values scripts steer: the time scale and its blend, the level list position, the chapter and
// the progress marker, the blood setting, the world-pack load mode and resource variants, the text slots,
// the title variant, the world script's reset, streaming's state, loaded objects by key, and single values
// of an instance's linked record. They leave the selection standing, except 16013 and 16014.
#include "ai/natives/gamestate/GameStateNativeRows.h"
#include "ai/natives/gamestate/GameValues.h"

#include "ai/code/LoadedResources.h"
#include "ai/instances/Instance.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/Adapter.h"
#include "ai/natives/NativeState.h"
#include "ai/objects/MessageQueue.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "fx/screen/Sequence.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/packs/PackState.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/WorldStreamer.h"
#include "world/view/TextVisuals.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

namespace Engine::AI::Natives {
namespace {

// The object that 13653 tells about the value it is given.
constexpr std::uint32_t MessagedObjectKey = 0x2F00872Cu;
// The top fraction bit of a 32-bit float, which marks a NaN as quiet.
constexpr std::uint32_t QuietBit = 0x400000u;

void SetTimeScale(float scale) {
    Core::AppState& app = Core::App();
    // In the later games a negative scale means its size at once, without touching the blend: -0.5
    // sets 0.5. The first game has no such form and stores the number as given.
    if (Core::CurrentGame() != 0 && scale < 0.0f) {
        app.timeScale = -scale;
        return;
    }
    app.timeScale = scale;
    // The blend is pointed at the same scale, so that it does not go on towards an older target.
    // Its duration is 0 for the normal scale of 1 and half a second for any other.
    if (Core::CurrentGame() != 0)
        BlendValue::Current().Restart(scale, scale == 1.0f ? 0.0f : 0.5f);
}

float GetTimeScale() {
    return Core::App().timeScale;
}

// Restarts only the blend; unlike SetTimeScale it does not write the scale itself.
void BlendTimeScale(float target, float duration) {
    BlendValue::Current().Restart(target, duration);
}

// The machine's values go, and the current world's script variables go back to their defaults.
void ResetWorldScriptState() {
    StackOps::Drop(Regs.valueCount);
    Instance* world = World::Session().worldScriptInstance;
    ResetInstanceVariables(world, true, world);
    // With the flags cleared, PlayMovieById treats the next request of each listed movie as the
    // first again. It does not use them in the first game, so they are left alone there.
    if (Core::CurrentGame() != 0)
        MovieSeenFlags().fill(false);
}

std::int32_t IsLowByteZero(std::int32_t value) {
    return ToByte(value) == 0 ? 1 : 0;
}

void SetWorldPackLoadMode(std::int32_t mode) {
    // Modes 0-2 are stored as 1-3. Other modes, and every call in the third game, leave the stored
    // value as it was.
    if (Core::CurrentGame() != 2 && mode >= 0 && mode <= 2)
        World::SpecialWorldMode() = mode + 1;
}

// The key must be that of a game object, as the loaded data is taken for one. A key that is not
// loaded gives all bits set in the first game and 0 in the later ones.
ObjectRef GetObjectOfKey(Key key) {
    const void* loaded = LoadedResource(key.value);
    if (!loaded)
        return {Core::CurrentGame() == 0 ? 0xFFFFFFFFu : 0u};
    return {World::Objects::TokenOf(static_cast<const vur::ziz::GameObject*>(loaded))};
}

// Answers 0 both when the object in designated slot 0 is not live and when it has no home world.
std::int32_t GetPlayerHomeWorldKey() {
    const vur::ziz::GameObject* player = World::Objects::LiveFromToken(Designated.slot[0]);
    return player && player->homeWorld ? static_cast<std::int32_t>(player->homeWorld->worldKey) : 0;
}

// Answers the position of the first match, which GetLevelKey turns back into the key, or -1 for a
// world not in the list.
std::int32_t FindLevel(Key world) {
    const std::vector<std::uint32_t>& keys = vur::Archive::LevelList().keys;
    const auto found = std::find(keys.begin(), keys.end(), world.value);
    return found == keys.end() ? -1 : static_cast<std::int32_t>(found - keys.begin());
}

std::int32_t GetCurrentLevel() {
    return vur::Archive::LevelList().currentIndex;
}

void SetCurrentLevel(std::int32_t index) {
    vur::Archive::LevelListTable& list = vur::Archive::LevelList();
    // The empty list is handled first, because size() - 1 would wrap round to a huge last index.
    if (list.keys.empty()) {
        list.currentIndex = -1;
        return;
    }
    const auto last = static_cast<std::uint32_t>(list.keys.size() - 1);
    // Compared as unsigned, so a negative index also lands on the last level: in a list of five,
    // both 9 and -1 give 4.
    list.currentIndex = static_cast<std::int32_t>(std::min(static_cast<std::uint32_t>(index), last));
}

std::int32_t GetLevelKey(std::int32_t index) {
    const std::vector<std::uint32_t>& keys = vur::Archive::LevelList().keys;
    // The cast turns a negative index into a very large one, so the single test below refuses both
    // ends.
    const auto at = static_cast<std::uint32_t>(index);
    return at < keys.size() ? static_cast<std::int32_t>(keys[at]) : -1;
}

// The setting is kept the other way round, as enabled, so this getter and the setter below both
// invert it.
std::int32_t IsBloodDisabled() {
    return Config::CurrentSettings().game.bloodEnabled ? 0 : 1;
}

void SetBloodDisabled(bool disabled) {
    Config::CurrentSettings().game.bloodEnabled = !disabled;
}

// Chapters 3 and 12 never take the count back.
void SetChapter(std::int32_t chapter) {
    // At chapter 7 a 3 is ignored, while at chapter 2 it is taken. Other numbers may go back: a 5
    // at chapter 7 is stored.
    if ((chapter == 3 || chapter == 12) && chapter < TransitionValue)
        return;
    TransitionValue = chapter;
}

std::int32_t GetChapter() {
    return TransitionValue;
}

// Early markers never overwrite a later stage.
void SetProgressMarker(std::int32_t value) {
    // Markers 3-8 are refused once the stage is 9 or more, and 12 once it is 13 or more. The rest
    // are written even when lower, such as 10 over 15.
    if ((value >= 3 && value <= 8 && StageValue >= 9) || (value == 12 && StageValue >= 13))
        return;
    StageValue = value;
}

std::int32_t GetProgressMarker() {
    return StageValue;
}

std::int32_t IsStreamingIdle() {
    // The lock covers both fetching the streamer and reading its flag. Without a streamer the
    // answer is 0, the same as for a busy one.
    std::lock_guard lock(World::Streaming::StreamerMutex());
    const World::Streaming::WorldStreamer* streamer = World::Streaming::CurrentStreamer();
    return streamer && streamer->idle.load() ? 1 : 0;
}

std::int32_t GetResourceVariant(std::int32_t group) {
    const auto& variants = World::VariantMap();
    // Checked before the narrowing cast, which would otherwise turn 65536 into group 0. A group
    // without a variant also gives -1.
    if (group < 0 || group > 0xFFFF)
        return -1;
    const auto found = variants.find(static_cast<std::uint16_t>(group));
    return found == variants.end() ? -1 : found->second;
}

// Groups are 16-bit numbers: a larger one names no group a key can carry, and is left out.
void SetResourceVariant(std::int32_t group, std::int32_t variant) {
    if (group >= 0 && group <= 0xFFFF)
        World::VariantMap()[static_cast<std::uint16_t>(group)] = variant;
}

void SetTextSlot(std::int32_t slot, Text text) {
    // A null text leaves the slot as it was.
    if (text.text)
        World::TextVisual::SetSubstitutionString(slot, text.text);
}

void SetTitleVariant(std::int32_t variant) {
    TitleVariant() = variant;
}

std::int32_t GetTitleVariant() {
    return TitleVariant();
}

// No more words than either variable holds.
void CopyWords(RefArray<std::uint32_t> destination, RefArray<std::uint32_t> source, std::int32_t count) {
    // A negative count has to be refused before the cast below, where it would become huge and
    // copy as much as both variables hold.
    if (count <= 0)
        return;
    const std::uint32_t words =
        std::min({static_cast<std::uint32_t>(count), destination.count, source.count});
    // The two ranges may lie in the same variable and overlap, which memmove allows. Counts are in
    // words of 4 bytes, so 3 words move 12 bytes.
    std::memmove(destination.at, source.at, static_cast<std::size_t>(words) * 4);
}

std::int32_t ReplaceWithZero(Dropped) {
    return 0;
}

std::int32_t ReturnTrue() {
    return 1;
}

void MessageKeyObject(std::int32_t value) {
    auto* object = static_cast<vur::ziz::GameObject*>(LoadedResource(MessagedObjectKey));
    // Nothing is sent unless the object is live. The script's value travels as the message's id,
    // not as a separate argument.
    if (!World::Objects::LivePointer(object))
        return;
    Message message;
    message.subject = World::Objects::TokenOf(object);
    message.id = static_cast<std::uint32_t>(value);
    message.kind = 1;
    DeliverMessage(object, message);
}

// The value of the linked record that an index names: in the first game index 6 is the extra value,
// otherwise 0-5 are the two points' coordinates while the record is active. Null for none.
float* LinkedValue(LinkedRecord& record, std::int32_t index) {
    // Tested before the active flag, so the first game reaches the extra value even on an inactive
    // record. In the later games index 6 falls through to null.
    if (Core::CurrentGame() == 0 && index == 6)
        return &record.extra;
    if (!record.active || index < 0 || index >= 6)
        return nullptr;
    // Index 4, for example, is pointB[1].
    return index < 3 ? &record.pointA[index] : &record.pointB[index - 3];
}

void SetLinkedValue(std::int32_t index, float value, Selected selected) {
    // The locked pointer is held until the function ends, which keeps the record alive while a raw
    // pointer into it is used. Without an instance, a record or a valid index the write is
    // dropped.
    const std::shared_ptr<LinkedRecord> record =
        selected.instance ? selected.instance->linked.lock() : nullptr;
    if (float* at = record ? LinkedValue(*record, index) : nullptr)
        *at = value;
}

float GetLinkedValue(std::int32_t index, Selected selected) {
    const std::shared_ptr<LinkedRecord> record =
        selected.instance ? selected.instance->linked.lock() : nullptr;
    const float* at = record ? LinkedValue(*record, index) : nullptr;
    // A missing value reads as 0, which a script cannot tell from a stored 0.
    if (!at)
        return 0.0f;
    std::uint32_t bits = std::bit_cast<std::uint32_t>(*at);
    // All exponent bits set with a non-zero fraction is a NaN, which is returned in its quiet
    // form: 0x7F800001 becomes 0x7FC00001. Infinity has a zero fraction and passes unchanged, like
    // every ordinary number.
    if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu) != 0)
        bits |= QuietBit;
    return std::bit_cast<float>(bits);
}

void StopScreenEffectSequences() {
    // The world's sequence nodes are removed even when the effects are not active; only the
    // switches and the camera reference below depend on the active flag.
    if (vur::ziz::WorldContainer* world = World::Session().currentWorld)
        for (auto& list : world->nodeLists)
            FX::ScreenEffects::RemoveSequenceNodes(list);
    if (FX::ScreenEffects::ActiveFlag() == 0)
        return;
    FX::ScreenEffects::SetSwitch(17, 0);
    FX::ScreenEffects::ResetCameraMotionReference();
    FX::ScreenEffects::SetSwitch(4, 0);
}

// One function may serve several numbers, as ReturnTrue does for 4131 and 6507, so changing it
// changes each native listed with it.
constexpr NativeRow GameValueTable[] = {
    Row<SetTimeScale>(7104),
    Row<GetTimeScale>(7109),
    Row<BlendTimeScale>(15838),
    Row<ResetWorldScriptState>(6037),
    Row<IsLowByteZero>(7001),
    Row<IsLowByteZero>(7000, Game1 | Game2),
    Row<SetWorldPackLoadMode>(8037),
    Row<GetObjectOfKey>(8025),
    Row<GetPlayerHomeWorldKey>(8031),
    Row<FindLevel>(8032),
    Row<GetCurrentLevel>(8033),
    Row<SetCurrentLevel>(8034),
    Row<GetLevelKey>(8043),
    Row<IsBloodDisabled>(8035),
    Row<SetBloodDisabled>(8036),
    Row<SetChapter>(8039),
    Row<GetChapter>(8046),
    Row<SetProgressMarker>(8044),
    Row<GetProgressMarker>(8045),
    Row<IsStreamingIdle>(8047),
    Row<GetResourceVariant>(8041),
    Row<SetResourceVariant>(8042),
    Row<SetTextSlot>(8394),
    Row<SetTitleVariant>(16017),
    Row<GetTitleVariant>(16018),
    Row<CopyWords>(10501),
    Row<ReplaceWithZero>(12522),
    Row<ReturnTrue>(4131),
    Row<ReturnTrue>(6507),
    EventRow<MessageKeyObject>(13653),
    Row<SetLinkedValue, Selection::Reset>(16013),
    Row<GetLinkedValue, Selection::Reset>(16014),
    Row<StopScreenEffectSequences>(15425),
};

} // namespace

std::int32_t& TitleVariant() {
    static std::int32_t variant = 0;
    return variant;
}

// Flag i belongs to entry i of the movie tables in MovieNatives.cpp, so the order of those tables
// decides what a flag means. All flags start unset, and callers change them through the reference.
std::array<bool, MovieSeenFlagCount>& MovieSeenFlags() {
    static std::array<bool, MovieSeenFlagCount> flags{};
    return flags;
}

bool& NavMapAvailable() {
    static bool available = true;
    return available;
}

NativeRows GameValueRows() {
    return GameValueTable;
}

} // namespace Engine::AI::Natives
