// Graphic objects of every type (meshes, lights, lists, materials, level-of-detail sets, text visuals,
// particle systems, type-12 and type-13 records) loaded with what they name, then their tree used and
// given back, copied and tested as the world does; the choice byte picks the game (choice % 3).
#include "LoadedResource.h"
#include "Reader.h"
#include "resources/GraphicObjectLoader.h"
#include "world/objects/GraphicTrees.h"

KARNWICK_FUZZ_READER(graphic_objects) {
    namespace R = Engine::Resource;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    Karnwick::Fuzz::LoadAsResource(
        input.data, Karnwick::Fuzz::GameOfChoice(input.choice), R::LoadGraphicObject,
        [](R::GameResourceLoader&, void* result) {
            auto* tree = static_cast<R::GraphicObject*>(result);
            Engine::World::AddRefGraphicTree(tree);
            (void)Engine::World::HasMaterialCopy(tree);
            R::GraphicObject* copy = Engine::World::CopyMaterialTree(tree);
            Engine::World::AddRefGraphicTree(copy);
            Engine::World::ReleaseGraphicTree(copy);
            Engine::World::ReleaseGraphicTree(tree);
        });
    return 0;
}
