/*
 * Resolves the coded start and count of a text visual's timed effect into a concrete range of
 * entries on one of the visual's lines.
 */
#include "render/nodes/RenderManagerNode.h"

namespace vur::ziz {

void RenderManagerNode::ResetList(std::vector<std::uint64_t>&, Engine::World::TextVisual&, GameObject*) {}

void RenderManagerNode::RebuildEntryList(std::vector<std::uint64_t>&, Engine::World::TextVisual&,
                                         std::int32_t, std::int32_t) {}

RenderManagerNode::Range
RenderManagerNode::ResolveEntryRange(const Engine::World::TextVisual& visual,
                                     const Engine::World::TextVisual::TimedEffect& effect) {
    // Must come before lines is indexed; a line number at or past LineCount gives a default Range.
    if (effect.line >= static_cast<std::uint32_t>(Engine::World::TextVisual::LineCount))
        return {};
    const Engine::World::TextVisual::Line& line = visual.lines[effect.line];
    // The start is resolved first because resolving the count takes it as an input.
    const std::uint32_t start = Engine::World::TextVisual::ResolveLineIndex(line, effect.startCode);
    return {
        start,
        Engine::World::TextVisual::ResolveLineCount(line, static_cast<std::int32_t>(start), effect.countCode),
        true};
}

} // namespace vur::ziz
