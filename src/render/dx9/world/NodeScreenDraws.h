// The screen-space draws of the node phase: the screen-anchored records (types 7 and 8), the object node
// (type 17: the node's object placed and drawn by the frame's object draw), the object sprite's quads
// (type 23), the slot panel (type 24) and the screen-fill records of the other types (a full-viewport rectangle or the fill's ring
// parts in pixels).
#pragma once

#include "render/dx9/world/NodeListPhase.h"

namespace Engine::Render::DX9 {

// Types 7 and 8 from their built record: type 7's vertices taken from the screen into the world, drawn
// with its UV indices under render flags (word & ~0x120) | 0x800 (the renderer's word for the draw);
// type 8 drawn with its indices as UV indices, only with indices, the renderer's word unchanged.
void DrawNodeAnchoredRecord(vur::render::PcRenderContext* context, std::uint8_t type,
                            vur::ziz::NodeGeometry& record);
// Type 17: the node's object placed by the node (offset, screen point or position) and handed to the
// frame's object draw; the stack's bottom uploaded again after.
void DrawNodeObjectCopy(vur::render::PcRenderContext* context, vur::ziz::RenderManagerNode& node,
                        const NodeObjectDraw& drawObject);
// Type 23: each sprite quad with a material image drawn in pixels with its layers, scene flags | 0xC and
// render flags (word & 0xFEFFBFDF) | 0x800 for the node, both put back.
void DrawNodeSpriteQuads(vur::render::PcRenderContext* context, const vur::ziz::RenderManagerNode& node);
// Type 24: each visible slot's batches that can be drawn (their checks), in pixels, with the owner's
// material of the batch's image (its layer rules; one untextured pass without layers), render flags
// (word & 0xFEFFBFDF) | 0x800 for the node.
void DrawNodeSlotPanel(vur::render::PcRenderContext* context, const vur::ziz::RenderManagerNode& node);
// A screen-fill record (mode not 0, switched on): modes 1 and 2 a rectangle over the viewport in the
// record's colour (blend kind 0 or 1); higher modes each ring part as raw screen triangles in pixels under
// render flags (word & ~0x120) | 0x800, put back after the node.
void DrawNodeScreenFill(vur::render::PcRenderContext* context, const vur::ziz::RenderManagerNode& node);

} // namespace Engine::Render::DX9
