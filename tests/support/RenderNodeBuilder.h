// Render-manager nodes with real materials for the renderers' node passes: a builder over a NodeKit that
// places a node of any type (1 to 26) and gives it an owner that is live and seen, a material (kind 5) or a
// material list (kind 4), a material index, an attached object and slots. Materials carry one untextured
// layer whose alpha byte is 10 + their number, so the records they expand to say which one was used.
//
//   NodeKit kit;
//   RenderNodeBuilder nodes(kit);
//   RenderManagerNode& spray = nodes.Make(13).Owned().MaterialList(3).Index(7).Get();
//   float alpha = nodes.Materials().AlphaOf(2);          // 12 / 255
#pragma once

#include "render/Material.h"
#include "render/nodes/RenderManagerNode.h"
#include "resources/GraphicObjects.h"
#include "support/NodeKit.h"

#include <cstdint>
#include <deque>

namespace Karnwick::Testing {

class NodeMaterials {
public:
    // Material number n (made on first use).
    Engine::Render::Material& At(std::size_t n);
    // A kind-4 list of materials first, first + 1, ...; extra null-free entries of other kinds can be pushed
    // by the caller.
    Engine::Resource::ListNode& List(std::size_t first, std::size_t count);
    static float AlphaOf(std::size_t n) { return static_cast<float>(10 + n) / 255.0f; }

private:
    std::deque<Engine::Render::Material> materials_;
    std::deque<Engine::Resource::ListNode> lists_;
};

class RenderNodeBuilder {
public:
    explicit RenderNodeBuilder(NodeKit& kit, int list = vur::ziz::AutoList) : kit_(kit), list_(list) {}

    // A new node of the type, Active, at the back of the builder's list.
    RenderNodeBuilder& Make(std::uint8_t type, std::uint16_t flags = vur::ziz::RenderManagerNode::Active);
    // An owner with an image visual, live and seen by the last view pass (or the one given).
    RenderNodeBuilder& Owned();
    RenderNodeBuilder& Owned(vur::ziz::GameObject& owner);
    // Material 0 as the node's material; or a list of count materials 0, 1, ...
    RenderNodeBuilder& Material();
    RenderNodeBuilder& MaterialList(std::size_t count);
    // The material index of the billboard types (13 and 22).
    RenderNodeBuilder& Index(std::int32_t index);
    // The object a type-17 node shows and its offset (the block's vector).
    RenderNodeBuilder& Attached(vur::ziz::GameObject& object, const Engine::Math::Vec3& offset);

    vur::ziz::RenderManagerNode& Get() { return *node_; }
    NodeMaterials& Materials() { return materials_; }

private:
    NodeKit& kit_;
    int list_;
    vur::ziz::RenderManagerNode* node_ = nullptr;
    NodeMaterials materials_;
};

} // namespace Karnwick::Testing
