// Leaves the state that graphic-object loading touches as a test found it: the graphic-object lists, the
// material registry, the request queue, the handles, the texture registry and the game index are cleared
// (the registry reset to its empty tables) when the guard starts and when it ends.
#pragma once

namespace Karnwick::Testing {

class GraphicObjectState {
public:
    explicit GraphicObjectState(int game = 1);
    ~GraphicObjectState();
    GraphicObjectState(const GraphicObjectState&) = delete;
    GraphicObjectState& operator=(const GraphicObjectState&) = delete;

    static void Clear();

private:
    int savedGame_;
};

} // namespace Karnwick::Testing
