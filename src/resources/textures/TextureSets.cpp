#include "resources/textures/TextureSets.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/LoaderTextures.h"
#include "resources/textures/Registry.h"
#include "resources/textures/Resize.h"
#include "resources/textures/TextureStore.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace Engine::Resource::Textures {
namespace {

constexpr std::uint32_t StreamEndWord = 0x0FF7C0DE;
constexpr std::uint64_t FnvOffset = 0xCBF29CE484222325ull;
constexpr std::uint64_t FnvPrime = 0x100000001B3ull;

// Object flag word bits.
constexpr std::uint32_t ObjectHasChildren = 0x2;
constexpr std::uint32_t ObjectHasHierarchy = 0x1000;
constexpr std::uint32_t ObjectHasModifiers = 0x2000;
constexpr std::uint32_t ObjectHasVisual = 0x4000;

// Texture record types and format bytes the pass treats apart.
constexpr std::uint8_t SharedDescriptorType = 4;
constexpr std::uint8_t ReferenceType = 7;
constexpr std::uint8_t AnimationType = 9;
constexpr std::uint8_t LevelChainType = 10;
constexpr std::uint16_t OriginSharedDescriptor = 0x20;
constexpr std::uint16_t PaletteRefreshFlags = 0x18;

std::uint64_t Fnv1a(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t hash = FnvOffset;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= FnvPrime;
    }
    return hash;
}

const Render::ObjectVisual* EnabledVisual(const vur::ziz::GameObject& object) {
    const Render::ObjectVisual* visual = object.visual;
    return visual && visual->enabled ? visual : nullptr;
}

// The graphic rule of an object: its root graphic with its material set (or a type-13 root).
void CollectVisualTextures(const vur::ziz::GameObject& object, bool needsMaterials,
                           std::vector<std::uint32_t>& keys, VisitedNodes& visited) {
    if ((object.flagWord & (ObjectHasVisual | ObjectHasHierarchy)) != (ObjectHasVisual | ObjectHasHierarchy))
        return;
    const Render::ObjectVisual* visual = EnabledVisual(object);
    if (!visual || !visual->graphicTree)
        return;
    const bool type13 = !needsMaterials && visual->graphicTree->type == GraphicType13;
    if (visual->materialTree || type13)
        CollectGraphicTextures(visual->graphicTree, visual->materialTree, keys, visited);
}

void CollectListEntry(const ListNode& list, std::size_t index, std::vector<std::uint32_t>& keys,
                      VisitedNodes& visited) {
    if (index < list.children.size())
        CollectTextureTree(list.children[index], keys, visited);
}

void LinkPaletteOf(std::int32_t slot, const Texture& record) {
    const std::uint16_t palette = RegisterPalette(record.paletteKey, false);
    LinkPalette(slot, palette);
    if (record.flagWord & FlagPrivateCopy)
        if (PaletteSlot* entry = PaletteSlotByIndex(palette))
            entry->flagWord |= PaletteRefreshFlags;
}

// What a described record adds to the set and links in the registry.
void DescribeSetTexture(WorldTextureSet& set, std::uint32_t key, const Texture& record) {
    const std::int32_t index = RegisterKey(key, false);
    Slot* slot = SlotByIndex(index);
    if (!slot)
        return;
    slot->state |= SlotLoaded;
    switch (record.type) {
    case AnimationType:
        slot->flagWord |= SlotAnimated;
        for (const AnimationFrame& frame : AnimationFrames(key))
            AddSetTexture(set, frame.textureKey, true);
        return;
    case ReferenceType: {
        slot->flagWord |= SlotIndexed;
        const std::int32_t target = AddSetTexture(set, record.referenceKey, false);
        if (target >= 0)
            LinkSlot(index, target);
        if (record.referenceKind == 1 && IsValidKey(record.paletteKey))
            LinkPaletteOf(index, record);
        return;
    }
    case SharedDescriptorType:
        slot->flagWord |= SlotSharedDescriptor;
        AddSetTexture(set, record.referenceKey, false);
        return;
    case LevelChainType:
        if (record.formatByte != FormatIndex8 && record.formatByte != FormatIndex4)
            return;
        slot->flagWord |= SlotIndexed;
        break;
    default:
        break;
    }
    if ((record.pixelKind == PixelsIndex8 || record.pixelKind == PixelsIndex4) &&
        IsValidKey(record.paletteKey)) {
        LinkPaletteOf(index, record);
        LinkSlot(index, index);
    }
}

// A reference texture shows its source at its own size.
void BuildReferencePixels(std::uint32_t key, Texture& reference) {
    const Texture* source = Resolve(reference.referenceKey);
    if (!source || source->pixelKind != PixelsColour32)
        return;
    std::vector<std::uint8_t> pixels;
    if (!Resize(*source, reference.width, reference.height, pixels))
        return;
    reference.formatByte = source->formatByte;
    reference.formatCode = source->formatCode;
    reference.pixelKind = PixelsColour32;
    reference.mipCount = 1;
    reference.pixels = std::move(pixels);
    if (&reference != source) {
        reference.colourTable = source->colourTable;
        reference.font = source->font;
    }
    MarkChanged(key);
}

template <class Table> void CommitLoaded(std::vector<std::int16_t>& pending, Table& table) {
    std::vector<std::int16_t> kept;
    for (std::int16_t index : pending) {
        if (index < 0 || static_cast<std::size_t>(index) >= table.size()) {
            kept.push_back(index);
            continue;
        }
        auto& entry = table[static_cast<std::size_t>(index)];
        if ((entry.state & SlotRegistered) && (entry.state & SlotLoaded))
            entry.state |= SlotCommitted;
        else
            kept.push_back(index);
    }
    pending = std::move(kept);
}

} // namespace

std::size_t SlotHash::operator()(std::int16_t slot) const {
    const std::uint16_t value = static_cast<std::uint16_t>(slot);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    return static_cast<std::size_t>(Fnv1a(bytes, 2));
}

std::size_t NodeHash::operator()(const void* node) const {
    const std::uint64_t value = reinterpret_cast<std::uintptr_t>(node);
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return static_cast<std::size_t>(Fnv1a(bytes, 8));
}

void CollectGraphicTextures(const GraphicObject* node, const GraphicObject* materials,
                            std::vector<std::uint32_t>& keys, VisitedNodes& visited) {
    if (!node)
        return;
    switch (node->type) {
    case GraphicMesh: {
        const auto* mesh = static_cast<const MeshRecord*>(node);
        if (!materials || materials->type != GraphicList) {
            CollectTextureTree(materials, keys, visited);
            return;
        }
        const auto* list = static_cast<const ListNode*>(materials);
        if (list->children.empty())
            return;
        for (const MeshElement& element : mesh->elements)
            CollectListEntry(*list, element.material < list->children.size() ? element.material : 0, keys,
                             visited);
        if (mesh->optimizedGeometry)
            for (const MeshElement& subMesh : mesh->optimizedGeometry->subMeshes)
                CollectListEntry(*list, subMesh.material, keys, visited);
        return;
    }
    case GraphicTextVisual:
    case GraphicParticles:
        CollectTextureTree(materials, keys, visited);
        return;
    case GraphicLevels: {
        const auto* levels = static_cast<const LevelNode*>(node);
        for (int i = 0; i < levels->childCount && i < 6; ++i)
            CollectGraphicTextures(levels->children[i], materials, keys, visited);
        return;
    }
    case GraphicType13: {
        const std::uint32_t slots = static_cast<const Type13Node*>(node)->words[23];
        for (const std::uint16_t slot :
             {static_cast<std::uint16_t>(slots), static_cast<std::uint16_t>(slots >> 16)})
            if (slot != NoSlot)
                if (const std::uint32_t key = KeyOfSlot(slot); IsValidKey(key))
                    keys.push_back(key);
        return;
    }
    default:
        return;
    }
}

void CollectTextureTree(const GraphicObject* node, std::vector<std::uint32_t>& keys, VisitedNodes& visited) {
    if (!node || !visited.insert(node).second)
        return;
    if (node->type == GraphicList) {
        for (const GraphicObject* child : static_cast<const ListNode*>(node)->children)
            if (child && child->type != GraphicList)
                CollectTextureTree(child, keys, visited);
    } else if (node->type == GraphicMaterial) {
        for (const Render::MaterialLayer& layer : static_cast<const Render::Material*>(node)->layers)
            if (IsValidKey(layer.textureKey))
                keys.push_back(layer.textureKey);
    }
}

void CollectModifierTextures(const vur::ziz::GameObject& object, std::vector<std::uint32_t>& keys,
                             VisitedNodes& visited) {
    const Render::ObjectVisual* visual = object.visual;
    for (const World::Components::Modifier* modifier : object.modifiers) {
        if (!modifier)
            continue;
        const GraphicObject* own = World::Components::ModifierGraphicTree(*modifier);
        switch (modifier->kind) {
        case 9:
        case 23:
            CollectTextureTree(own ? own : (visual ? visual->materialTree : nullptr), keys, visited);
            break;
        case 32:
            CollectTextureTree(own, keys, visited);
            break;
        case 46:
            CollectTextureTree(own ? own : (visual ? visual->graphicTree : nullptr), keys, visited);
            break;
        default:
            break;
        }
    }
}

void CollectObjectKeys(const vur::ziz::GameObject& object, std::vector<std::uint32_t>& keys) {
    if (object.visual && IsValidKey(object.visual->parameters.textureKey))
        keys.push_back(object.visual->parameters.textureKey);
}

std::int32_t AddSetTexture(WorldTextureSet& set, std::uint32_t key, bool retain) {
    if (!IsValidKey(key))
        return -1;
    const std::uint16_t slot = RegisterKey(key, false);
    if (slot == NoSlot)
        return -1;
    if (retain)
        RetainSlot(slot);
    if (set.slots.insert(static_cast<std::int16_t>(slot)).second)
        set.keys.push_back(key);
    return slot;
}

} // namespace Engine::Resource::Textures

namespace Engine::Resource {

void GameResourceLoader::DrainStream() {
    if (!streaming_)
        return;
    stopFlag_ = true;
    std::vector<std::uint8_t> record;
    while (ReadStreamed(record)) {
        std::uint32_t word = 0;
        if (record.size() >= 4)
            std::memcpy(&word, record.data(), 4);
        if (word == Textures::StreamEndWord)
            break;
    }
    stopFlag_ = false;
}

void GameResourceLoader::ResolveWorldTextures(vur::ziz::WorldContainer& world) {
    using namespace Textures;
    std::vector<std::uint32_t> collected;
    VisitedNodes visited;
    for (const vur::ziz::ObjectEntry& entry : world.objects) {
        if (!entry.IsValid())
            continue;
        const vur::ziz::GameObject& object = *entry.object;
        CollectVisualTextures(object, false, collected, visited);
        if ((object.flagWord & ObjectHasChildren) && EnabledVisual(object)) {
            for (const vur::ziz::GameObject* child : object.childObjects) {
                if (!child)
                    continue;
                CollectVisualTextures(*child, true, collected, visited);
                if (child->flagWord & ObjectHasModifiers)
                    CollectModifierTextures(*child, collected, visited);
                CollectObjectKeys(*child, collected);
            }
        }
        if (object.flagWord & ObjectHasModifiers)
            CollectModifierTextures(object, collected, visited);
        CollectObjectKeys(object, collected);
    }

    Registry& registry = TextureRegistry();
    std::map<std::uint32_t, std::int16_t> pending;
    for (std::uint32_t key : collected) {
        if (!IsValidKey(key))
            continue;
        const std::uint16_t slot = RegisterKey(key, false);
        if (slot == NoSlot)
            continue;
        const auto& index = registry.pendingSlots;
        if (std::find(index.begin(), index.end(), static_cast<std::int16_t>(slot)) != index.end())
            pending.emplace(key, static_cast<std::int16_t>(slot));
    }
    if (pending.empty()) {
        registry.pending = false;
        DrainStream();
        return;
    }

    WorldTextureSet set;
    for (const auto& [key, slot] : pending) {
        set.keys.push_back(key);
        set.slots.insert(slot);
    }
    for (std::size_t i = 0; i < set.keys.size(); ++i) {
        const std::uint32_t key = set.keys[i];
        DecodeTextureResource(*this, key, DecodeMode::Describe);
        if (const Texture* record = Find(key))
            DescribeSetTexture(set, key, *record);
    }
    for (std::int16_t index : std::vector<std::int16_t>(registry.pendingPalettes)) {
        const PaletteSlot* palette = PaletteSlotByIndex(index);
        if (palette && (palette->state & SlotRegistered) && !(palette->state & SlotLoaded))
            LoadPalette(*this, palette->key);
    }
    for (std::uint32_t key : set.keys) {
        const Texture* record = Find(key);
        if (record && record->type != ReferenceType && !(record->origin & OriginSharedDescriptor))
            DecodeTextureResource(*this, key, DecodeMode::Complete);
    }
    for (std::uint32_t key : set.keys)
        if (Texture* record = Find(key); record && record->type == ReferenceType)
            BuildReferencePixels(key, *record);

    registry.pending = false;
    CommitLoaded(registry.pendingSlots, registry.slots);
    CommitLoaded(registry.pendingPalettes, registry.palettes);
    DrainStream();
}

} // namespace Engine::Resource

namespace Engine::World {

void BindWorldTextures(Resource::GameResourceLoader& loader, vur::ziz::WorldContainer& world) {
    if (Resource::Textures::TextureRegistry().pending)
        loader.ResolveWorldTextures(world);
}

} // namespace Engine::World
