// The texture store: the decoded textures, animated and procedural textures.
#pragma once

namespace Engine::Resource::Textures {

class TextureStore;

// Creates the store once (true when it exists already).
bool CreateStore();
bool StoreExists();
// Makes the argument the global store, destroying the previous one; null is the teardown.
void InstallStore(TextureStore* store);
// Removes all animations and records.
void ClearStore();
// Removes the procedural textures' records.
void ReleaseAll();
void ResetAnimationStates();
// The per-step update of the animated and procedural textures.
void StepAnimatedTextures();

} // namespace Engine::Resource::Textures
