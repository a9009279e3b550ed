/*
 * Writes material resources as bytes and makes material lists in memory. MaterialResource puts the
 * kind and version before MaterialRecord's output, and SingleLayerMaterial goes through both. The
 * version decides which fields are written, so one that a version lacks is left out without
 * notice.
 */
#include "support/MaterialFixtures.h"

#include "render/Material.h"
#include "render/MaterialAnimation.h"
#include "resources/GraphicObjects.h"
#include "support/ByteWriter.h"

#include <memory>

namespace Karnwick::Testing {

std::vector<std::uint8_t> MaterialRecord(const MaterialFields& f) {
    ByteWriter w;
    w.U32(f.colour);
    if (f.version >= 8)
        w.U32(f.secondColour).F32(f.specular);
    w.U32(f.materialFlags).U32(f.layers.empty() ? 0 : 1).U32(f.renderFlags);
    for (std::size_t i = 0; i < f.layers.size(); ++i) {
        const MaterialLayerFields& layer = f.layers[i];
        // There is no layer count: this word is 1 while another layer follows and 0 on the last,
        // so three layers write 1, 1, 0.
        w.I16(i + 1 == f.layers.size() ? 0 : 1);
        // Before version 7 only the low 16 bits are kept. A layer takes 20 bytes in version 2, 24
        // in version 6 and 26 in version 8.
        if (f.version < 7)
            w.U16(static_cast<std::uint16_t>(layer.extraFlags));
        else
            w.U32(layer.extraFlags);
        w.U32(layer.layerFlags).U32(layer.u).U32(layer.v);
        if (f.version == 9)
            w.U8(layer.shellCount).F32(layer.shellSpacing).Fill(8);
        if (f.version >= 3)
            w.U32(layer.wordE);
        w.U32(layer.textureKey);
    }
    return w.Take();
}

std::vector<std::uint8_t> MaterialResource(const MaterialFields& fields) {
    ByteWriter w;
    w.U32(5).U32(fields.version).Bytes(MaterialRecord(fields));
    return w.Take();
}

std::vector<std::uint8_t> SingleLayerMaterial(std::uint32_t textureKey) {
    MaterialFields material;
    material.layers.push_back({});
    material.layers.back().textureKey = textureKey;
    return MaterialResource(material);
}

std::vector<std::uint8_t> KeyListRecord(std::initializer_list<std::uint32_t> keys) {
    ByteWriter w;
    w.U32(4).U32(0).U32(static_cast<std::uint32_t>(keys.size()));
    for (const std::uint32_t key : keys)
        w.U32(key);
    return w.Take();
}

Engine::Resource::ListNode* NewMaterialList(std::size_t layers) {
    // The loaded lists own the node and the caller gets a plain pointer, which stays good when the
    // container grows because the node is allocated separately.
    auto& lists = Engine::Resource::GraphicObjects().loadedLists;
    Engine::Resource::ListNode* list =
        lists.emplace_back(std::make_unique<Engine::Resource::ListNode>()).get();
    Engine::Render::Material* material = Engine::Render::MaterialAnimation::NewMaterial(0x71);
    material->layers.resize(layers);
    list->children = {material};
    return list;
}

} // namespace Karnwick::Testing
