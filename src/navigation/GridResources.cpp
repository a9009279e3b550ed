/*
 * Turns grid set, grid and payload bytes into objects owned by the global lists, and tears those
 * objects down again. ReadGridSet queues ReadGrid for its grids, and ReadGrid queues
 * ReadCellPayload; the queue is given the address of the pointer each result belongs in, so those
 * pointers must stay put until served. The readers record the loader through CheckGridBackend
 * before storing an object, because release unregisters objects with that loader. Grid::Release
 * does the teardown of a single grid, and both UnloadGridSet and FlushPendingGrids go through it.
 */
#include "navigation/GridResources.h"

#include "navigation/CellClasses.h"
#include "navigation/Fatal.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Navigation {

std::vector<Grid*> LiveGrids;
std::vector<std::unique_ptr<GridSet>> GridSets;
std::vector<std::unique_ptr<Grid>> OwnedGrids;
std::vector<std::unique_ptr<CellPayload>> CellPayloads;
Resource::GameResourceLoader* GridBackend = nullptr;

namespace {

// Compared with an integer loaded straight from memory, so the bytes 2E 67 72 69 match on a
// little-endian machine.
constexpr std::uint32_t GridTag = 0x6972672Eu; // ".gri"
constexpr std::size_t GridHeaderSize = 37;
const char* const CannotReadGrid = "Cannot read navigation grid resource 0x%08X";
const char* const InvalidGrid = "Invalid or unsupported navigation grid resource 0x%08X";
const char* const CannotReadPayload = "Cannot read navigation cell payload 0x%08X";

// Copies the bytes because reading through a cast pointer would break the aliasing rules. The
// caller must have checked that sizeof(T) bytes remain.
template <class T> T Load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> bool IsOwned(const std::vector<std::unique_ptr<T>>& list, const T* object) {
    return std::any_of(list.begin(), list.end(),
                       [object](const auto& owned) { return owned.get() == object; });
}

// Removes an object from its list, keeping the order of the rest; false when the list does not hold it.
template <class T> bool Destroy(std::vector<std::unique_ptr<T>>& list, const T* object) {
    const auto it =
        std::find_if(list.begin(), list.end(), [object](const auto& owned) { return owned.get() == object; });
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// Does nothing without a recorded backend, so the backend must outlast the releases that rely on
// it.
void Unregister(const void* object) {
    if (GridBackend)
        GridBackend->Unregister(object);
}

// Takes one live occurrence out by moving the last into its place; false when the grid is not live.
bool RemoveLive(const Grid* grid) {
    const auto it = std::find(LiveGrids.begin(), LiveGrids.end(), grid);
    if (it == LiveGrids.end())
        return false;
    *it = LiveGrids.back();
    // When the match was itself the last element, the assignment above changed nothing and this
    // drops it.
    LiveGrids.pop_back();
    return true;
}

// Returns null for a bad header or a short offset table, before allocating anything. The payload
// key at offset 0 is left to ReadGrid.
std::unique_ptr<Grid> ParseGrid(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < GridHeaderSize)
        return nullptr;
    const std::uint8_t* p = bytes.data();
    const float level = Load<float>(p + 4);
    const float originX = Load<float>(p + 8);
    const float originY = Load<float>(p + 12);
    const std::int16_t width = Load<std::int16_t>(p + 24);
    const std::int16_t height = Load<std::int16_t>(p + 26);
    const std::int8_t subdivision = static_cast<std::int8_t>(p[36]);
    // Negative sizes must be refused before the casts below, where -1 would become a huge unsigned
    // count.
    if (!std::isfinite(originX) || !std::isfinite(originY) || width < 0 || height < 0 ||
        Load<std::int16_t>(p + 28) != width || Load<std::int16_t>(p + 30) != height ||
        Load<std::int16_t>(p + 32) != 0 || Load<std::int16_t>(p + 34) != 0 || subdivision <= 0)
        return nullptr;
    const std::uint64_t cells = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Dividing what is left avoids scaling the count up. A 2 by 3 grid needs 6 offsets: 61 bytes
    // leave 24 / 4 = 6 and pass, 60 bytes leave 23 / 4 = 5 and fail.
    if ((bytes.size() - GridHeaderSize) / 4 < cells)
        return nullptr;
    const auto s = static_cast<std::uint64_t>(subdivision);
    // With subdivision 4, a 1024 by 1024 grid gives 16 * 1048576 = 2^24 and just passes; one more
    // column is refused. The largest possible product, 127 * 127 * 32767 * 32767, fits 64 bits.
    if (s * s * cells > MaxSubCells)
        return nullptr;

    auto grid = std::make_unique<Grid>();
    grid->originX = originX;
    grid->originY = originY;
    // A bad level is replaced by 0, unlike a bad origin, which refuses the grid.
    grid->level = std::isfinite(level) && level >= -500.0f && level <= 500.0f ? level : 0.0f;
    grid->width = width;
    grid->height = height;
    grid->subdivision = subdivision;
    grid->cellOffsets.resize(cells);
    if (cells > 0)
        std::memcpy(grid->cellOffsets.data(), p + GridHeaderSize, cells * 4);
    // EntryCount takes no arguments, so the size fields must be set before this call.
    grid->entries.assign(grid->EntryCount(), CellEntry{});
    grid->searchNodes.assign(grid->EntryCount(), SearchNode{});
    return grid;
}

// Whether another owned grid still refers to the payload (two grid resources may name one payload
// key, which the loader's cache then shares).
bool PayloadShared(const CellPayload* payload, const Grid* except) {
    return std::any_of(OwnedGrids.begin(), OwnedGrids.end(),
                       [&](const auto& grid) { return grid.get() != except && grid->payload == payload; });
}

} // namespace

void ReportGridFailure(const char* format, std::uint32_t key) {
    FailCriticallyWithKey(format, key);
}

void CheckGridBackend(Resource::GameResourceLoader& loader) {
    if (GridBackend && GridBackend != &loader &&
        !(GridSets.empty() && OwnedGrids.empty() && CellPayloads.empty()))
        FailCritically("Navigation resources cannot mix loader backends within a live session");
    GridBackend = &loader;
}

void* ReadGridSet(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    // Whole items only: 20 bytes give 2.
    const std::size_t items = bytes.size() / 8;
    auto owned = std::make_unique<GridSet>();
    // The slots must not move while their requests wait in the queue.
    owned->grids.reserve(items);
    CheckGridBackend(loader);
    GridSet* set = owned.get();
    GridSets.push_back(std::move(owned));
    for (std::size_t i = 0; i < items; ++i) {
        const std::uint32_t key = Load<std::uint32_t>(&bytes[i * 8]);
        if (key == 0 || Load<std::uint32_t>(&bytes[i * 8 + 4]) != GridTag)
            continue;
        // Pushes at most the reserved number of slots, so the address queued below stays valid.
        // Skipped items take no slot, and a slot reads null until its request is served.
        set->grids.push_back(nullptr);
        Resource::Requests::Enqueue(key, &set->grids.back(), ReadGrid);
    }
    // Gives back the reserved storage; no request points into it in this case.
    if (set->grids.empty())
        std::vector<Grid*>().swap(set->grids);
    return set;
}

void* ReadGrid(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        ReportGridFailure(CannotReadGrid, Resource::Requests::CurrentKey());
    std::unique_ptr<Grid> owned = ParseGrid(bytes);
    if (!owned)
        ReportGridFailure(InvalidGrid, Resource::Requests::CurrentKey());
    // ParseGrid succeeded, so at least 37 bytes are present.
    const std::uint32_t payloadKey = Load<std::uint32_t>(bytes.data());
    CheckGridBackend(loader);
    Grid* grid = owned.get();
    OwnedGrids.push_back(std::move(owned));
    // The queue keeps an address inside the heap-allocated grid, which stays put when OwnedGrids
    // grows.
    Resource::Requests::Enqueue(payloadKey, &grid->payload, ReadCellPayload);
    return grid;
}

void* ReadCellPayload(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    auto payload = std::make_unique<CellPayload>();
    if (!loader.ReadResource(identity, payload->bytes))
        ReportGridFailure(CannotReadPayload, Resource::Requests::CurrentKey());
    // A successful read of no bytes is not a failure, unlike a read that fails.
    if (payload->bytes.empty())
        payload->bytes.assign(4, 0);
    CheckGridBackend(loader);
    CellPayload* raw = payload.get();
    CellPayloads.push_back(std::move(payload));
    return raw;
}

void DecodeAllGridCells(GridSet* set) {
    if (!set)
        return;
    // Slots may be null because their request is not served yet or because Release cleared them.
    for (Grid* grid : set->grids)
        if (grid)
            grid->DecodeCells();
}

// Ignores a grid that OwnedGrids does not hold. References to the grid are removed first, then its
// registration, and the object itself last, since the earlier steps need its address.
void Grid::Release(Grid* grid) {
    if (!grid || !IsOwned(OwnedGrids, grid))
        return;
    if (CellPayload* payload = grid->payload) {
        grid->payload = nullptr;
        // If grids A and B share a payload, releasing A leaves it because B still points to it;
        // releasing B then destroys it.
        if (!PayloadShared(payload, grid)) {
            Unregister(payload);
            Destroy(CellPayloads, payload);
        }
    }
    // No list may keep the grid once it is gone, even when a damaged set named it twice.
    while (RemoveLive(grid)) {
    }
    // Slots are nulled rather than erased, so the size and indices that UnloadGridSet is looping
    // over do not change.
    for (const auto& set : GridSets)
        std::replace(set->grids.begin(), set->grids.end(), grid, static_cast<Grid*>(nullptr));
    Unregister(grid);
    Destroy(OwnedGrids, grid);
}

void UnloadGridSet(GridSet** slot) {
    if (!slot || !*slot)
        return;
    GridSet* set = *slot;
    *slot = nullptr;
    if (!IsOwned(GridSets, set))
        return;
    // Release nulls matching slots in this same vector, so a grid named twice is already null when
    // its second slot is reached.
    for (std::size_t i = 0; i < set->grids.size(); ++i) {
        Grid* grid = set->grids[i];
        if (grid && std::find(LiveGrids.begin(), LiveGrids.end(), grid) != LiveGrids.end())
            Grid::Release(grid);
    }
    std::vector<Grid*>().swap(set->grids);
    Unregister(set);
    Destroy(GridSets, set);
}

// Lists are emptied from the referrers down: live list and sets first, so Release finds no
// references to clear there, then grids, then payloads. GridBackend is reset last because the
// unregistering needs it; after that another loader can be recorded.
void FlushPendingGrids() {
    LiveGrids.clear();
    for (const auto& set : GridSets)
        Unregister(set.get());
    GridSets.clear();
    while (!OwnedGrids.empty())
        Grid::Release(OwnedGrids.back().get());
    // What remains here are payloads that no released grid pointed to.
    for (const auto& payload : CellPayloads)
        Unregister(payload.get());
    CellPayloads.clear();
    ClearBlockedClasses();
    GridBackend = nullptr;
}

} // namespace Engine::Navigation
