// Shared use of graphic-object trees. Many holders share one tree (an object's visual holds a graphic
// tree and a material tree, a light object holds its light node, some modifiers and effects hold trees of
// their own): each holder takes one use of the whole tree and gives it back, and a node is freed, and
// leaves the loader's cache, when its last use is given back. The world also makes nodes of its own: light
// nodes for objects that gain a light and private copies of material trees whose materials change at run
// time.
#pragma once

#include "render/Material.h"
#include "resources/GraphicObjects.h"

#include <cstdint>

namespace Engine::World {

// Nesting deeper than this is not followed: a tree that names itself (damaged data) stays finite.
inline constexpr int MaxGraphicTreeDepth = 256;
// The list sizing that the graphic-object loader shares with the copies below.
using Resource::MaxListNodeChildren;
using Resource::ResizeListNode;

// One more use of the node and of every node below it (list children, level children); null is ignored.
void AddRefGraphicTree(Resource::GraphicObject* node);
// Gives one use of the tree back, children first; a node whose count falls below 1 leaves the loader's
// cache and is erased (freed) from its owning list. A node that its list does not hold stays allocated.
void ReleaseGraphicTree(Resource::GraphicObject* node);
// A light node with the defaults and use count 0, in the light list; the caller takes its first use.
Resource::LightNode* NewLightNode();
// Computes a material's draw summary (its render-flags word) from its flags and layers anew.
void SummarizeMaterialFlags(Render::Material& material);
// A private copy of a material tree (lists and materials), every node with use count 0; the copied
// materials keep their layers' texture slots (one more reference each). Null for null.
Resource::GraphicObject* CopyMaterialTree(const Resource::GraphicObject* node);
// True when the tree, walked through list nodes, holds a material marked as a run-time copy.
bool HasMaterialCopy(const Resource::GraphicObject* node);

} // namespace Engine::World
