// The bone sink: while a group of track states is blended, the bone keys of the blended object write into
// a compact array of its bone transforms instead of into the bone objects, and the blend reads them from
// there. An entry holds exactly what the bone's pose transform (its local transform when attached, else its
// world transform) would hold, so the results are the same bits as writing through the bones.
//
// Anything else that may read or move bones while the sink is open (event keys, value programs, capture
// keys, two-joint chains, reattachment, pose evaluation after anchoring) first flushes it: the entries go
// into the bones and the sink closes, so that stepping goes on through the bone objects as before. The
// record is process-wide (main thread only); the one who opens it installs the flush and puts the record
// back when it is done.
#pragma once

#include "world/objects/GameObject.h"
#include "world/objects/TransformValue.h"

#include <cstdint>

namespace Engine::Animation {

struct BoneSink {
    vur::ziz::GameObject* owner = nullptr; // null while closed
    World::TransformValue* bones = nullptr;
    std::uint32_t count = 0;
    // Writes the entries into the owner's bones; installed by the opener.
    void (*flush)(BoneSink& sink) = nullptr;
    // Of the first 64 bones: those already looked at (bit b: bone b), and of them those whose keys write
    // their entry as a plain bone (a bone that is neither skipped nor attached). Opening a sink assigns a
    // whole new record, which starts both empty; while it stays open nothing changes a bone without
    // flushing first.
    std::uint64_t looked = 0;
    std::uint64_t plain = 0;
};

inline BoneSink& TheBoneSink() {
    static constinit BoneSink sink;
    return sink;
}

// Writes the open sink's entries into the bones and closes it; nothing when it is closed.
inline void FlushBoneSink() {
    BoneSink& sink = TheBoneSink();
    if (!sink.owner)
        return;
    if (sink.flush)
        sink.flush(sink);
    sink.owner = nullptr;
}

// Where a key evaluated on bone `index` of `base` writes instead of `out` (the bone's transform the key
// would write: local when it writes in attachment mode, else world), or null to write `out` itself. The
// sink stands in only for a bone whose written transform is its pose transform.
inline World::TransformValue* BoneSinkEntry(const vur::ziz::GameObject* base, std::uint32_t index,
                                            const vur::ziz::GameObject& bone, bool writesLocal) {
    const BoneSink& sink = TheBoneSink();
    if (!sink.owner || sink.owner != base || index >= sink.count)
        return nullptr;
    const bool poseIsLocal = (bone.flagWord & vur::ziz::ObjectFlags::Attached) != 0;
    return poseIsLocal == writesLocal ? &sink.bones[index] : nullptr;
}

} // namespace Engine::Animation
