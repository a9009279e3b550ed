/*
 * Owns the one global texture store: its records, animations and list of procedural keys.
 * Inserting or changing a record gives it a new version and reports the key through the change
 * callback, so that users can notice stale copies. Resolve walks from a key through animations and
 * references to the record to show, and StepAnimatedTextures advances what moves. InsertTexture
 * and SetAnimation throw without a store, while lookups and removals then do nothing.
 */
#include "resources/textures/TextureStore.h"

#include "resources/textures/Procedural.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Engine::Resource::Textures {
namespace {

std::unique_ptr<Store>& GlobalStore() {
    static std::unique_ptr<Store> store;
    return store;
}

// Kept outside the store, so version numbers go on rising when a store is replaced. The first one
// handed out is 1, which leaves 0 for a record not yet inserted.
std::uint64_t versionCounter = 0;

void Notify(Store& store, std::uint32_t key) {
    if (store.changeCallback)
        store.changeCallback(key);
}

Store& RequireStore() {
    Store* store = GlobalStore().get();
    if (!store)
        throw std::logic_error("Texture resources are not initialized");
    return *store;
}

void RemoveProceduralKey(Store& store, std::uint32_t key) {
    std::erase(store.proceduralKeys, key);
}

} // namespace

std::uint64_t NextTextureVersion() {
    return ++versionCounter;
}

bool CreateStore() {
    if (!GlobalStore())
        GlobalStore() = std::make_unique<Store>();
    return true;
}

void InstallStore(std::unique_ptr<Store> store) {
    // The old store is destroyed only after the new one is in place, so anything its destruction
    // runs already finds the new store.
    std::unique_ptr<Store> previous = std::move(GlobalStore());
    GlobalStore() = std::move(store);
    previous.reset();
}

void DestroyStore() {
    // Clearing comes first because the change callback lives in the store and must still be there
    // to report the keys.
    ClearStore();
    InstallStore(nullptr);
}

Store* CurrentStore() {
    return GlobalStore().get();
}

void SetChangeCallback(std::function<void(std::uint32_t)> callback) {
    if (Store* store = CurrentStore())
        store->changeCallback = std::move(callback);
}

std::unique_ptr<Texture> NewTexture() {
    return std::make_unique<Texture>();
}

// Takes ownership and replaces any record of the same key, which ends the life of pointers that
// Find or Resolve returned for it.
void InsertTexture(std::unique_ptr<Texture> record) {
    Store& store = RequireStore();
    if (!record)
        return;
    const std::uint32_t key = record->key;
    if (record->procedural) {
        // Procedural pixels are 32-bit, four bytes each: 64 by 64 needs 16384 bytes. Bytes already
        // present are kept and added ones are zero.
        record->pixels.resize(static_cast<std::size_t>(record->width) * record->height * 4, 0);
        // The key is listed once, as a second entry would step the simulation twice per update.
        if (std::find(store.proceduralKeys.begin(), store.proceduralKeys.end(), key) ==
            store.proceduralKeys.end())
            store.proceduralKeys.push_back(key);
    } else {
        RemoveProceduralKey(store, key);
    }
    record->version = NextTextureVersion();
    store.records[key] = std::move(record);
    Notify(store, key);
}

void RemoveTexture(std::uint32_t key) {
    Store* store = CurrentStore();
    if (!store)
        return;
    RemoveProceduralKey(*store, key);
    store->animations.erase(key);
    store->records.erase(key);
    Notify(*store, key);
}

Texture* Find(std::uint32_t key) {
    Store* store = CurrentStore();
    if (!store)
        return nullptr;
    auto it = store->records.find(key);
    return it == store->records.end() ? nullptr : it->second.get();
}

Texture* Resolve(std::uint32_t key) {
    Store* store = CurrentStore();
    if (!store)
        return nullptr;
    // Brent's cycle check: the saved key moves up to the current one after 1, 2, 4, ... steps.
    std::uint32_t current = key;
    std::uint32_t saved = key;
    std::uint64_t power = 1;
    std::uint64_t steps = 0;
    for (;;) {
        std::uint32_t next;
        auto animation = store->animations.find(current);
        // An animation with frames takes precedence over the record stored under the same key.
        if (animation != store->animations.end() && !animation->second.frames.empty()) {
            const Animation& a = animation->second;
            next = a.frames[a.currentFrame < a.frames.size() ? a.currentFrame : 0].textureKey;
        } else {
            auto found = store->records.find(current);
            if (found == store->records.end())
                return nullptr;
            Texture* record = found->second.get();
            // Type 4 is followed whenever its target is present, type 7 only while it has no
            // pixels of its own.
            const bool follows = record->type == 4 || (record->type == 7 && record->pixels.empty());
            if (!follows)
                return record;
            const std::uint32_t reference = record->referenceKey;
            // When the target is absent, invalid or the record itself, the walk ends here with
            // this record. An animation frame that has neither record nor animation gives null
            // instead.
            if (!IsValidKey(reference) || reference == current ||
                (!store->records.contains(reference) && !store->animations.contains(reference)))
                return record;
            next = reference;
        }
        current = next;
        // Meeting the saved key again proves a loop. With A, B and A, a walk from A saves B after
        // one step, and the next two steps lead through A to B, which returns null.
        if (current == saved)
            return nullptr;
        if (++steps == power) {
            saved = current;
            power *= 2;
            steps = 0;
        }
    }
}

void MarkChanged(std::uint32_t key) {
    Store* store = CurrentStore();
    if (!store)
        return;
    if (Texture* record = Find(key))
        record->version = NextTextureVersion();
    Notify(*store, key);
}

void SetAnimation(std::uint32_t key, std::vector<AnimationFrame> frames) {
    Store& store = RequireStore();
    if (frames.size() >= 256)
        throw std::length_error("Animated texture exceeds the serialized frame count");
    Animation animation;
    animation.countdown = frames.empty() ? 0 : frames.front().duration;
    animation.frames = std::move(frames);
    store.animations[key] = std::move(animation);
}

const std::vector<AnimationFrame>& AnimationFrames(std::uint32_t key) {
    static const std::vector<AnimationFrame> none;
    Store* store = CurrentStore();
    if (!store)
        return none;
    auto it = store->animations.find(key);
    return it == store->animations.end() ? none : it->second.frames;
}

void ReleaseAll() {
    Store* store = CurrentStore();
    if (!store)
        return;
    // The list is moved out before the loop, so the callback may change the store's own list
    // without disturbing the iteration. Only procedural records are released here.
    const std::vector<std::uint32_t> keys = std::move(store->proceduralKeys);
    store->proceduralKeys.clear();
    for (std::uint32_t key : keys) {
        store->records.erase(key);
        Notify(*store, key);
    }
}

void ClearStore() {
    Store* store = CurrentStore();
    if (!store)
        return;
    store->animations.clear();
    ReleaseAll();
    // These records still exist while their keys are reported, so the callback must not insert or
    // remove records during this loop.
    for (const auto& [key, record] : store->records)
        Notify(*store, key);
    store->records.clear();
}

void ResetAnimationStates() {
    Store* store = CurrentStore();
    if (!store)
        return;
    // Clears the glyph table of every record; frame positions and countdowns stay as they are.
    for (auto& [key, record] : store->records)
        record->font = FontDescriptor{};
}

void AssignTexture(Texture& target, Texture&& source) {
    target = std::move(source);
}

void StepAnimatedTextures(float dt) {
    Store* store = CurrentStore();
    if (!store || !std::isfinite(dt) || dt < 0)
        return;
    // Goes by index and looks each record up again, so no pointer is carried from one step to the
    // next.
    for (std::size_t i = 0; i < store->proceduralKeys.size(); ++i) {
        Texture* record = Find(store->proceduralKeys[i]);
        if (!record || !record->procedural)
            continue;
        ProceduralState& state = *record->procedural;
        if (state.kind == 1)
            StepRipples(*store, *record, state);
        else if (state.kind == 2)
            StepGlow(*record, state);
        else
            continue;
        record->version = NextTextureVersion();
    }

    store->animationClock += dt;
    // Whole ticks of 1/60 second are taken and the remainder stays on the clock. Starting from 0,
    // a step of 0.04 s gives 2.4, so 2 ticks are used and about 0.0067 s is carried over. A value
    // too large for the integer cast counts as 0 ticks.
    const float scaled = store->animationClock * 60.0f;
    const std::int64_t ticks = scaled < 9.0e18f ? static_cast<std::int64_t>(scaled) : 0;
    store->animationClock -= static_cast<float>(ticks) * 0.016666668f;
    for (auto& [key, animation] : store->animations) {
        if (animation.frames.empty())
            continue;
        animation.countdown =
            static_cast<std::int16_t>(animation.countdown - static_cast<std::int16_t>(ticks));
        // A frame changes when its countdown falls below 0, not at 0: at one tick per call, a
        // duration of 2 runs 1, 0, -1 and changes on the third. One call advances at most one
        // frame, and ticks left over are not charged to the next.
        if (animation.countdown < 0) {
            animation.currentFrame =
                animation.currentFrame + 1 >= animation.frames.size() ? 0 : animation.currentFrame + 1;
            animation.countdown = animation.frames[animation.currentFrame].duration;
        }
    }
}

} // namespace Engine::Resource::Textures
