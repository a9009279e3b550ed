// The navigation grid resources of the main archive, their deserializers for the request queue, the
// global lists that own what they build, and their release.
//
// Grid set resource: 8-byte items {u32 grid key, 4-byte tag}; items tagged ".gri" with a non-zero key
// name grids (a remainder under 8 bytes is ignored).
// Grid resource, at least 37 bytes:
//   0 u32 cell payload key; 4 f32 level (0 unless finite and within -500..500); 8 f32 origin x and
//   12 f32 origin y (finite); 16 eight bytes not read; 24 i16 width, 26 i16 height (>= 0), 28 and 30
//   the same two again; 32 and 34 i16 reserved (0); 36 i8 subdivision (> 0); 37 u32 cell offsets,
//   width * height of them, row-major (0xFFFFFFFF: the cell is not stored); further bytes ignored.
//   A grid of more than MaxSubCells sub-cells is refused like any other bad header.
// Cell payload resource: the encodings of the grid's cells (navigation/GridDecode.cpp); an empty one is
// kept as four zero bytes.
//
// Reading, decoding, registration and release run on the thread that runs game code (the main thread, or
// the world loader thread during its turns); nothing here locks.
#pragma once

#include "navigation/Grid.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Navigation {

// Sub-cells (subdivision squared times width times height) a grid may have: far above any world's
// walkable area, and low enough that the entries and search nodes of a damaged header cannot claim
// terabytes.
inline constexpr std::uint64_t MaxSubCells = std::uint64_t{1} << 24;

// The registered grids that the queries search (not owning).
extern std::vector<Grid*> LiveGrids;
// Everything read, owned until released or flushed.
extern std::vector<std::unique_ptr<GridSet>> GridSets;
extern std::vector<std::unique_ptr<Grid>> OwnedGrids;
extern std::vector<std::unique_ptr<CellPayload>> CellPayloads;
// The loader that built the grid objects, or null.
extern Resource::GameResourceLoader* GridBackend;

// Deserializers (resources/Deserializer.h). ReadGridSet returns null when the resource cannot be read;
// ReadGrid and ReadCellPayload end the program on a missing or malformed resource.
void* ReadGridSet(Resource::GameResourceLoader& loader, std::uint32_t identity);
void* ReadGrid(Resource::GameResourceLoader& loader, std::uint32_t identity);
void* ReadCellPayload(Resource::GameResourceLoader& loader, std::uint32_t identity);

// Records the loader that builds grid objects, or checks that it is the one recorded; a second loader
// while grid sets, grids or payloads exist ends the program.
void CheckGridBackend(Resource::GameResourceLoader& loader);

// Grid::DecodeCells for every grid of the set (null: nothing).
void DecodeAllGridCells(GridSet* set);
// Releases the set's live grids and the set itself, and clears the slot. Grids of the set that are not
// live stay owned until the flush.
void UnloadGridSet(GridSet** slot);
// Releases every grid object, clears the live list, the blocked-class tables and their flags, and forgets
// the backend.
void FlushPendingGrids();

// Logs the message, formatted with the key, at critical level and ends the program.
[[noreturn]] void ReportGridFailure(const char* format, std::uint32_t key);

} // namespace Engine::Navigation
