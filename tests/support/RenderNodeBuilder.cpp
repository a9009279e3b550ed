/*
 * Places render nodes through a NodeKit and fills them in by chained calls, each changing the node
 * that the last Make placed. Make must therefore come first, as node_ is null until then.
 * Materials and lists stay owned by NodeMaterials, and nodes hold plain pointers to them, so the
 * builder must outlive the use of its nodes.
 */
#include "support/RenderNodeBuilder.h"

#include "world/objects/GameObject.h"

namespace Karnwick::Testing {

Engine::Render::Material& NodeMaterials::At(std::size_t n) {
    // Lower numbers are made too, which ties alpha to the number: At(2) on an empty set makes
    // three, the last with 10 + 3 - 1 = 12. Growing a deque at its end leaves earlier materials
    // where they are, so pointers to them stay good.
    while (materials_.size() <= n) {
        Engine::Render::Material& m = materials_.emplace_back();
        m.layers.emplace_back().alpha = static_cast<std::uint8_t>(10 + materials_.size() - 1);
    }
    return materials_[n];
}

Engine::Resource::ListNode& NodeMaterials::List(std::size_t first, std::size_t count) {
    Engine::Resource::ListNode& list = lists_.emplace_back();
    for (std::size_t i = 0; i < count; ++i)
        list.children.push_back(&At(first + i));
    return list;
}

RenderNodeBuilder& RenderNodeBuilder::Make(std::uint8_t type, std::uint16_t flags) {
    node_ = &kit_.Place(list_, type, flags);
    return *this;
}

RenderNodeBuilder& RenderNodeBuilder::Owned() {
    return Owned(kit_.Owner(NodeKit::Visual::Image));
}

RenderNodeBuilder& RenderNodeBuilder::Owned(vur::ziz::GameObject& owner) {
    owner.bytes.projectedSize = 1;
    node_->owner = &owner;
    return *this;
}

RenderNodeBuilder& RenderNodeBuilder::Material() {
    node_->visual = &materials_.At(0);
    return *this;
}

RenderNodeBuilder& RenderNodeBuilder::MaterialList(std::size_t count) {
    node_->visual = &materials_.List(0, count);
    return *this;
}

RenderNodeBuilder& RenderNodeBuilder::Index(std::int32_t index) {
    node_->turnedBillboards.frameIndex = index;
    node_->sizedBillboards.frameIndex = index;
    return *this;
}

RenderNodeBuilder& RenderNodeBuilder::Attached(vur::ziz::GameObject& object, const Engine::Math::Vec3& offset) {
    node_->objectCopy.target = &object;
    node_->objectCopy.scale = offset;
    return *this;
}

} // namespace Karnwick::Testing
