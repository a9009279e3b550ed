// The grid natives that fill a script array: a grid path from a start to a goal, and the values of the
// cells around a point. The array is found through the navigation array reader, whose element count
// bounds every write.
#include "ai/natives/Adapter.h"
#include "ai/natives/navigation/GridCells.h"
#include "ai/natives/navigation/NavigationNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "core/AppState.h"
#include "navigation/ArrayArgument.h"
#include "navigation/GridPath.h"
#include "resources/GameResourceLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using NavigationGrids::CellAt;
using NavigationGrids::CellOn;
using NavigationGrids::LocateCell;

// Take is given no argument index, so what a call yields depends on the calls before it; keep each
// call in its own statement and in order.
template <class T> T TakeArg(const Selected& entry) {
    return Adapt::Arg<T>::Take(entry);
}

// In this file kind 0 is used for arrays of 32-bit integers and kind 1 for arrays of Vec3.
Navigation::ArrayArgument TakeArray(int elementKind, const Node* node) {
    return Navigation::ReadArrayArgument(Resource::GameResourceLoader::Instance(), elementKind, node);
}

struct GridPathRequest {
    Vec3 start;
    Vec3 goal;
    std::int32_t mode = 0;
    float radius = 0.0f;
    std::int32_t option = 0;
    std::int32_t maxPoints = 0;
    float limit = 0.0f;
    std::int32_t flags = 0;
};

// The request's names do not match the settings they feed: radius becomes maxDistance, option
// becomes searchRadius and limit becomes clearance.
Navigation::GridPathSettings SettingsOf(const GridPathRequest& r, std::int32_t capacity,
                                        const vur::ziz::GameObject& self) {
    const int game = Core::CurrentGame();
    Navigation::GridPathSettings s;
    s.maxDistance = r.radius;
    s.searchRadius = r.option;
    // The script's own maximum cannot exceed the array's element count.
    s.maxPoints = std::min(r.maxPoints, capacity);
    s.clearance = game == 0 ? 0.0f : r.limit;
    // Game 0 has no flags argument, so the choice rests on the object being the one in slot 1; the
    // test against 0 stops an empty slot from matching. The other games use bit 2 of the flags.
    s.crossLevels = game == 0
                        ? World::Objects::TokenOf(&self) == Designated.slot[1] && Designated.slot[1] != 0
                        : (r.flags & 4) != 0;
    s.useDirection = game == 2 ? r.mode == 0 : 1;
    // The flags are compared whole here, not by bit: in game 2, flags 5 turn crossLevels on but
    // leave this at 0, while flags 4 give crossLevels and 2.
    s.class4Mode = game != 2 ? 0 : r.flags == 0 ? 1 : r.flags == 4 ? 2 : 0;
    return s;
}

// The points written: the path from the goal end back to the start, at most the array's count.
std::int32_t SearchGridPath(const GridPathRequest& request, const Navigation::ArrayArgument& points,
                            const vur::ziz::GameObject& self) {
    Navigation::Grid* startGrid = Navigation::FindGridAt(request.start);
    Navigation::Grid* goalGrid = Navigation::FindGridAt(request.goal);
    if (!startGrid || !goalGrid || !points.data)
        return 0;
    const auto& m = self.worldTransform.matrix.m;
    const Vec3 facing{-m[1][0], -m[1][1], -m[1][2]};
    const Navigation::GridPathSettings settings = SettingsOf(request, points.count, self);
    const Navigation::GridPath path =
        Navigation::FindGridPath(startGrid, goalGrid, request.start, request.goal, facing, &settings);
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    const std::size_t written =
        std::min<std::size_t>(path.size(), static_cast<std::size_t>(std::max(points.count, 0)));
    if (written)
        std::memcpy(points.data, path.data(), written * sizeof(Vec3));
    return static_cast<std::int32_t>(written);
}

// The selection is copied before ResetSelection, so the arguments and the object are still
// resolved from the one the script had set.
Node* FindGridPath(Node* node) {
    const Selected entry{Regs.worldB, Regs.selectedObject};
    ResetSelection();
    GridPathRequest request;
    // Games other than 0 have two more arguments, which must be taken before the shared ones.
    if (Core::CurrentGame() != 0) {
        request.flags = TakeArg<std::int32_t>(entry);
        request.limit = TakeArg<float>(entry);
    }
    request.maxPoints = TakeArg<std::int32_t>(entry);
    request.option = TakeArg<std::int32_t>(entry);
    request.radius = TakeArg<float>(entry);
    // This argument is unused but still has to be taken, or mode, goal and start would be read
    // from the wrong places.
    TakeArg<Dropped>(entry);
    request.mode = TakeArg<std::int32_t>(entry);
    request.goal = TakeArg<Vec3>(entry);
    request.start = TakeArg<Vec3>(entry);
    const Navigation::ArrayArgument points = TakeArray(1, node);
    const vur::ziz::GameObject* self = Objects::Live(entry);
    // A result is pushed even without a live object, after the arguments have been taken, so the
    // script gets 0.
    StackOps::PushWord(Type::Int,
                       static_cast<std::uint32_t>(self ? SearchGridPath(request, points, *self) : 0));
    return node + 1;
}

// Most cells a side of the sampled block may reach from its middle.
constexpr std::int32_t MaxSampleReach = 1 << 14;

// A cell outside this grid is looked up by its centre on whatever grid lies there, so a block can
// span neighbouring grids; where there is none it reads 0.
std::int32_t SampledValue(const Navigation::Grid& grid, std::int32_t column, std::int32_t row) {
    if (grid.ContainsCell(column, row))
        return grid.CellValue(column, row);
    const CellAt at = LocateCell(grid.CellCentre(column, row));
    return at.on ? at.grid->CellValue(at.column, at.row) : 0;
}

std::int32_t SampleCells(float radius, const Vec3& origin, const Vec3& offset, void* out,
                         std::int32_t count) {
    const auto put = [out](std::int32_t i, std::int32_t v) {
        std::memcpy(static_cast<std::uint8_t*>(out) + static_cast<std::size_t>(i) * sizeof v, &v, sizeof v);
    };
    // The origin must lie on a grid even though the sampled point is origin plus offset; that
    // point may then fall on a different grid, which becomes the base of the block. A NaN radius
    // is refused because it would pass the comparison below and reach the integer cast.
    Navigation::Grid* grid = Navigation::FindGridAt(origin);
    if (!grid || count < 1 || std::isnan(radius))
        return 0;
    const Vec3 sample = origin + offset;
    CellAt at = CellOn(*grid, sample);
    if (!at.on)
        at = LocateCell(sample);
    if (!at.on)
        return 0;
    // Zero and negative radii also end here and give the single cell.
    if (radius <= 0.5f) {
        put(0, at.grid->CellValue(at.column, at.row));
        return 1;
    }
    // The radius rounded, and one cell more.
    const std::int32_t reach =
        static_cast<std::int32_t>(std::min(radius + 0.5f, static_cast<float>(MaxSampleReach))) + 1;
    // Values go out row by row. Radius 1.2 gives reach 2, so a full block is 5 by 5, 25 values
    // with the middle cell at index 12.
    std::int32_t written = 0;
    for (std::int64_t row = std::int64_t{at.row} - reach; row <= at.row + reach; ++row)
        for (std::int64_t column = std::int64_t{at.column} - reach; column <= at.column + reach; ++column) {
            // Tested before each write, so a short array receives the first part of the block and
            // nothing lands past its end.
            if (written == count)
                return written;
            put(written++,
                SampledValue(*at.grid, static_cast<std::int32_t>(column), static_cast<std::int32_t>(row)));
        }
    return written;
}

Node* SampleNavigationCells(Node* node) {
    const Selected entry{Regs.worldB, Regs.selectedObject};
    const std::int32_t maxValues = TakeArg<std::int32_t>(entry);
    const Navigation::ArrayArgument values = TakeArray(0, node);
    const Vec3 offset = TakeArg<Vec3>(entry);
    const Vec3 origin = TakeArg<Vec3>(entry);
    const float radius = TakeArg<float>(entry);
    // Without array data the count is 0, which makes SampleCells return before it writes through
    // the null pointer.
    const std::int32_t count = values.data ? std::min(maxValues, values.count) : 0;
    const std::int32_t written = SampleCells(radius, origin, offset, values.data, count);
    StackOps::PushWord(Type::Int, static_cast<std::uint32_t>(written));
    return node + 1;
}

constexpr NativeRow GridSearchTable[] = {
    HandRow(12654, FindGridPath),
    HandRow(12669, SampleNavigationCells),
};

} // namespace

NativeRows NavigationGridSearchRows() {
    return GridSearchTable;
}

} // namespace Engine::AI::Natives
