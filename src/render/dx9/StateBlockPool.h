// The pool of deferred emissive draw records with the one state block that saves the device state around
// a replay. Process-wide and main thread only; everything in it belongs to the recorded device: device
// creation and the end of a reset or re-creation empty it and record the device, the release phase of a
// reset and the teardown empty it and forget the device, and a world unload empties it.
#pragma once

#include "render/dx9/deferred/DeferredDrawRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

struct IDirect3DDevice9;

namespace Engine::Render::DX9::StateBlockPool {

// What a deferring draw copies into a record's buffer.
struct VertexData {
    IDirect3DVertexBuffer9* buffer = nullptr; // the device buffer the data belongs to
    const void* data = nullptr;
    std::uint32_t byteSize = 0;
};
struct IndexData {
    const std::uint16_t* indices = nullptr;
    std::uint32_t primitiveCount = 0;
};

// A free record (drawn flag cleared) or a new one; in use and touched are set.
DeferredDrawEntry Acquire();
// Captures the device state into the record's state block (made on first use); false releases it.
bool Capture(IDirect3DDevice9* device, DeferredDrawRecord& record);
// Copies a stream's or the indices' data into the record's own buffer, which grows to at least twice its
// capacity when too small; false on any failure.
bool UploadVertices(IDirect3DDevice9* device, DeferredDrawRecord& record, std::uint32_t stream,
                    const VertexData& data);
bool UploadIndices(IDirect3DDevice9* device, DeferredDrawRecord& record, const IndexData& data);
// The releaser of every record: back to the pool (losing its state block unless its replay drew).
void Release(DeferredDrawRecord* record);
// The state block the replay saves the device state into (null when none).
IDirect3DStateBlock9*& SavedState();
// The records, in the order they were made.
const std::vector<std::unique_ptr<DeferredDrawRecord>>& Records();
// Releases every state block and buffer of a record.
void DestroyRecord(DeferredDrawRecord& record);
// Destroys every record and the saved state.
void Clear();
// The device the pool's objects belong to; null when none.
IDirect3DDevice9* Device();
// Empties the pool and records the device (teardown and the release phase of a reset: null).
void SetDevice(IDirect3DDevice9* device);

} // namespace Engine::Render::DX9::StateBlockPool
