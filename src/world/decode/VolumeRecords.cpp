// Volume tables and the volume records of objects (section mask 0x600).
#include "ai/instances/FlagMasks.h"
#include "resources/BoundedReader.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/decode/TypedRecords.h"

#include <cstring>

namespace Engine::Resource {

namespace {

// Works on a copy of the reader's position and writes it back only when every block header was
// read, so a failed call leaves the reader where it was. The blocks read up to then stay in the
// vector; both callers drop their record in that case.
bool ReadBlocks(BoundedReader& in, std::vector<VolumeBlock>& blocks, std::size_t count, bool compact) {
    World::ReadCursor cursor{in.at, in.end};
    blocks.resize(count);
    for (VolumeBlock& block : blocks)
        if (!World::ReadBlockHeader(cursor, block, compact))
            return false;
    in.at = cursor.at;
    return true;
}

} // namespace

// The part before the blocks takes 18 bytes in the compact layout (count, 1 skipped, 16 for the
// ids) and 20 in the full one, which skips 3.
void* LoadVolumeTable(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    const bool compact = loader.IsStreaming();
    BoundedReader in(bytes);
    VolumeTable table;
    if (!in.U8(table.count) || !in.Skip(compact ? 1 : 3) || !in.Has(16))
        return nullptr;
    std::memcpy(table.ids, in.at, 16);
    in.Skip(16);
    if (!ReadBlocks(in, table.blocks, table.count, compact))
        return nullptr;
    auto& tables = TypedRecords().volumeTables;
    // Each table has its own heap allocation, so the returned pointer stays valid when the list
    // grows.
    tables.push_back(std::make_unique<VolumeTable>(std::move(table)));
    return tables.back().get();
}

void* LoadObjectVolumes(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    const bool compact = loader.IsStreaming();
    BoundedReader in(bytes);
    std::uint32_t tableKey;
    if (!in.U32(tableKey))
        return nullptr;

    auto volumes = std::make_unique<ObjectVolumes>();
    // A resource that ends after the table key still gives a record, one without indices or
    // blocks, and its table is requested all the same.
    if (in.Remaining() != 0) {
        ObjectVolumes& v = *volumes;
        if (!in.U8(v.indexCount) || !in.U8(v.countD) || !in.U8(v.blockCount))
            return nullptr;
        // The two partial counts must add up to the index count, for example 2 and 3 for 5
        // indices. Otherwise all three become 0, the rest of the resource is not read and ready is
        // not set.
        if (v.countD + v.blockCount != v.indexCount) {
            v.indexCount = v.countD = v.blockCount = 0;
        } else {
            std::uint16_t idMask, valueB, setMask;
            if (!in.U8(v.value) || !in.Has(v.indexCount))
                return nullptr;
            v.indices.assign(in.at, in.at + v.indexCount);
            in.Skip(v.indexCount);
            if (!ReadBlocks(in, v.blocks, v.blockCount, compact) || !in.U16(idMask) || !in.U16(valueB) ||
                !in.U16(v.valueC) || !in.U16(setMask))
                return nullptr;
            v.idMask = idMask;
            v.valueB = valueB;
            AI::ApplyFlagMasks(v.flags, setMask, 0);
            v.ready = 1;
        }
    }
    auto& list = TypedRecords().objectVolumes;
    list.push_back(std::move(volumes));
    ObjectVolumes* record = list.back().get();
    // Queued only once the record is complete and in its list: the request keeps the address of
    // record->table, and the early returns above destroy the record.
    if (tableKey != 0xFFFFFFFFu)
        Requests::Enqueue(tableKey, &record->table, LoadVolumeTable);
    return record;
}

} // namespace Engine::Resource
