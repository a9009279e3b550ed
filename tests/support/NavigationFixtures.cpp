/*
 * Puts the navigation globals in a known state around a test and builds the grids and objects the
 * test needs in memory. The guard runs the same release when it is made and when it goes, so
 * nothing left in the lists passes from one test to the next. The grid builder only collects rows,
 * symbols and placement, and reads them when the grid is built, so its setters can come in any
 * order. The maze rows are plain text in that builder's default symbols.
 */
#include "support/NavigationFixtures.h"

#include "core/AppState.h"
#include "navigation/Fatal.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"
#include "world/objects/GameObject.h"

#include <stdexcept>

namespace Karnwick::Testing {

NavigationState::NavigationState(int game) : savedGame_(Engine::Core::App().gameIndex) {
    ReleaseAll();
    Engine::Core::App().gameIndex = game;
    Engine::Navigation::SetFatalExitForTesting([] { throw NavigationExit{}; });
}

NavigationState::~NavigationState() {
    ReleaseAll();
    Engine::Navigation::SetFatalExitForTesting(nullptr);
    Engine::Core::App().gameIndex = savedGame_;
}

void NavigationState::ReleaseAll() {
    Engine::Navigation::ReleaseAllResources();
    Engine::Navigation::FreeLists();
    Engine::Navigation::FlushPendingGrids();
}

GridBuilder::GridBuilder() {
    Symbol('.', 0, false);
    Symbol('#', 32, true);
    Symbol('U', 4, true);
    Symbol('L', 2, true);
}

GridBuilder& GridBuilder::Rows(std::vector<std::string> rows) {
    rows_ = std::move(rows);
    return *this;
}

GridBuilder& GridBuilder::Origin(float x, float y) {
    originX_ = x;
    originY_ = y;
    return *this;
}

GridBuilder& GridBuilder::Level(float level) {
    level_ = level;
    return *this;
}

GridBuilder& GridBuilder::Symbol(char symbol, std::uint8_t value, bool fixed) {
    // New mappings go to the front and Build takes the first match, so a later call overrides an
    // earlier one, the defaults included: after Symbol('#', 5, false), '#' gives 5 and is not
    // fixed.
    symbols_.insert(symbols_.begin(), {symbol, value, fixed});
    return *this;
}

std::unique_ptr<Engine::Navigation::Grid> GridBuilder::Build() const {
    auto grid = std::make_unique<Engine::Navigation::Grid>();
    grid->originX = originX_;
    grid->originY = originY_;
    grid->level = level_;
    grid->subdivision = 1;
    grid->height = static_cast<std::int32_t>(rows_.size());
    // The first row sets the width that the others must match; no rows at all give a grid of 0 by
    // 0.
    grid->width = rows_.empty() ? 0 : static_cast<std::int32_t>(rows_.front().size());
    grid->cellOffsets.assign(static_cast<std::size_t>(grid->width) * grid->height,
                             Engine::Navigation::Grid::CellNotStored);
    // The grid itself is asked for its entry count, so its dimensions have to be set before this
    // point.
    grid->entries.resize(grid->EntryCount());
    grid->searchNodes.resize(grid->EntryCount());
    for (std::int32_t sy = 0; sy < grid->height; ++sy) {
        const std::string& row = rows_[static_cast<std::size_t>(sy)];
        // Checked before the row is read, so the index below cannot pass the end of a short row:
        // "..#" followed by ".." throws.
        if (static_cast<std::int32_t>(row.size()) != grid->width)
            throw std::invalid_argument("grid rows differ in length");
        for (std::int32_t sx = 0; sx < grid->width; ++sx) {
            const char symbol = row[static_cast<std::size_t>(sx)];
            const Mapping* mapping = nullptr;
            for (const Mapping& m : symbols_)
                if (m.symbol == symbol) {
                    mapping = &m;
                    break;
                }
            if (!mapping)
                throw std::invalid_argument("grid row holds an unknown symbol");
            *grid->EntryAt(sx, sy) = {mapping->value, static_cast<std::uint8_t>(mapping->fixed)};
        }
    }
    return grid;
}

std::vector<std::string> SerpentineRows(int width, int corridors) {
    std::vector<std::string> rows;
    for (int c = 0; c < corridors; ++c) {
        if (c > 0) {
            std::string wall(static_cast<std::size_t>(width), '#');
            // Gaps on alternating sides force a walk along the full length of each corridor. Width
            // 4 with 3 corridors gives "....", "###.", "....", ".###", "....", which is 2 * 3 - 1
            // rows. A wall needs a width of at least 1 to hold its gap.
            wall[c % 2 == 1 ? static_cast<std::size_t>(width - 1) : 0] = '.';
            rows.push_back(wall);
        }
        rows.emplace_back(static_cast<std::size_t>(width), '.');
    }
    return rows;
}

std::unique_ptr<vur::ziz::GameObject> NodeObject(float x, float y, float z, bool active) {
    auto object = std::make_unique<vur::ziz::GameObject>();
    // The translation is the fourth row of the matrix; the other elements keep the object's
    // defaults.
    object->worldTransform.matrix.m[3][0] = x;
    object->worldTransform.matrix.m[3][1] = y;
    object->worldTransform.matrix.m[3][2] = z;
    object->state.active = active ? 1 : 0;
    return object;
}

} // namespace Karnwick::Testing
