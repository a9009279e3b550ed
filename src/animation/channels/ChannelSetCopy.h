// Deep copies of channel sets, for objects that must own the set they play apart from the object they
// were copied from (a spawned copy's animation values record).
//
//   ChannelSet* own = DeepCopyChannelSet(*templateState->set);   // listed, no loader, one use
//   ReleaseChannelSet(own);                                      // frees it
#pragma once

namespace Engine::Animation {

struct ChannelSet;

// A new set in the loaded-set list (no loader, one use) with a copy of every channel of `from`: its keys,
// its value buffer and its plain fields. A key's record that lies inside a value buffer of `from` (its own
// channel's, or another channel's for a linked key) points to the same offset inside the new set's
// matching buffer; other record values are kept as they are. Value programs and the snapshot parts'
// shared pointers gain a use; each key's snapshot parts are the key's own copy. The copy is no recording
// set, whatever `from` is. The list is left as it was when the copy cannot be made.
ChannelSet* DeepCopyChannelSet(const ChannelSet& from);

} // namespace Engine::Animation
