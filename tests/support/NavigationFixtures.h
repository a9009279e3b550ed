// Test helpers for navigation: a guard that leaves the navigation state (lists, backends, blocked-class
// tables, the fatal exit) and the game index as it found them, a fatal exit that throws, an in-memory
// grid built from text rows, and game objects placed for networks.
#pragma once

#include "navigation/Grid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Karnwick::Testing {

// Thrown by the fatal exit that NavigationState installs.
struct NavigationExit {};

// Releases every navigation object before and after the test (so the loaders a test destroys are never
// touched again), sets the game index, and installs a fatal exit that throws NavigationExit.
class NavigationState {
public:
    explicit NavigationState(int game = 0);
    ~NavigationState();
    NavigationState(const NavigationState&) = delete;
    NavigationState& operator=(const NavigationState&) = delete;

    static void ReleaseAll();

private:
    int savedGame_;
};

// A grid of subdivision 1 from text rows, row sy = 0 first, one character per sub-cell:
//   '.' value 0        '#' value 32, fixed (blocked in every game)
//   'U' value 4, fixed (a portal of the upper grid)   'L' value 2, fixed (a portal of the lower grid)
// and any symbol given a value with Symbol. Entries are set directly (no payload); search nodes are sized.
class GridBuilder {
public:
    GridBuilder();
    GridBuilder& Rows(std::vector<std::string> rows);
    GridBuilder& Origin(float x, float y);
    GridBuilder& Level(float level);
    GridBuilder& Symbol(char symbol, std::uint8_t value, bool fixed = true);
    std::unique_ptr<Engine::Navigation::Grid> Build() const;

private:
    struct Mapping {
        char symbol;
        std::uint8_t value;
        bool fixed;
    };
    std::vector<std::string> rows_;
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    float level_ = 0.0f;
    std::vector<Mapping> symbols_;
};

// Rows of a serpentine maze: `corridors` open rows of `width` sub-cells, separated by walls with one gap,
// at the right end after even corridors and at the left end after odd ones. The way from (0, 0) to the
// far end of the last corridor is about corridors * width sub-cells long.
std::vector<std::string> SerpentineRows(int width, int corridors);

// A game object at a world position, active unless told otherwise.
std::unique_ptr<vur::ziz::GameObject> NodeObject(float x, float y, float z, bool active = true);

} // namespace Karnwick::Testing
