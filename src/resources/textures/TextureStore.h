// The texture store: every decoded texture record by key, the animated textures that show one of
// several textures in turn, and the procedural textures that a small simulation redraws every step.
// Main thread only (the world loader thread may insert while the main thread waits for it).
#pragma once

#include "resources/textures/Texture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Engine::Resource::Textures {

struct AnimationFrame {
    std::uint32_t textureKey = 0;
    // In 1/60 s steps.
    std::int16_t duration = 0;
};

struct Animation {
    std::vector<AnimationFrame> frames;
    std::uint64_t currentFrame = 0;
    std::int16_t countdown = 0;
};

struct Store {
    std::map<std::uint32_t, std::unique_ptr<Texture>> records;
    std::map<std::uint32_t, Animation> animations;
    std::vector<std::uint32_t> proceduralKeys;
    // Called with a key whenever the record of that key is replaced, changed or removed.
    std::function<void(std::uint32_t)> changeCallback;
    // Seconds not yet turned into 1/60 s ticks.
    float animationClock = 0;
    std::uint32_t proceduralStepCounter = 0;
    // The two wandering drops of ripple textures.
    float walkerAngle[2] = {0, 0};
    float walkerX[2] = {0, 0};
    float walkerY[2] = {0, 0};
};

// Creates the global store once; true also when it exists already.
bool CreateStore();
// Makes the argument the global store, destroying the previous one; null is the teardown.
void InstallStore(std::unique_ptr<Store> store);
// The teardown: ClearStore, then InstallStore(null).
void DestroyStore();
// The global store, or null.
Store* CurrentStore();
// Installs (or, with an empty function, clears) the store's change callback.
void SetChangeCallback(std::function<void(std::uint32_t)> callback);

// A new record: key 0, bit depth 32, palette and reference keys none, mip count 1, the rest empty.
std::unique_ptr<Texture> NewTexture();
// Takes ownership; throws std::logic_error without a store.
void InsertTexture(std::unique_ptr<Texture> record);
void RemoveTexture(std::uint32_t key);
Texture* Find(std::uint32_t key);
// The record that the key shows now, following animations and references; null for a cycle.
Texture* Resolve(std::uint32_t key);
void MarkChanged(std::uint32_t key);
// Throws std::logic_error without a store, std::length_error for 256 frames or more.
void SetAnimation(std::uint32_t key, std::vector<AnimationFrame> frames);
const std::vector<AnimationFrame>& AnimationFrames(std::uint32_t key);
// Drops every procedural texture.
void ReleaseAll();
// Drops every animation and record.
void ClearStore();
// Gives every stored record an empty font descriptor.
void ResetAnimationStates();
// Gives target all fields of source, moving its vectors and sharing its shared members.
void AssignTexture(Texture& target, Texture&& source);
// The version counter's next value (it only grows).
std::uint64_t NextTextureVersion();

// One fixed step of the animated and procedural textures with the step's scaled seconds.
void StepAnimatedTextures(float stepSeconds);
// One fixed step with the clock's scaled seconds of the current step (Clock::State::thisStepSeconds).
void StepAnimatedTextures();

} // namespace Engine::Resource::Textures
