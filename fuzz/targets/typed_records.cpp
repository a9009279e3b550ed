// The typed records of game objects: object lists and groups, animation-set lists, volume tables and
// object volumes, collision shape sets, shapes and surface tables; the choice byte picks the game
// (choice % 3) and the reader (choice / 3).
#include "LoadedResource.h"
#include "Reader.h"

KARNWICK_FUZZ_READER(typed_records) {
    namespace R = Engine::Resource;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    static const R::Deserializer readers[] = {R::LoadObjectList,        R::LoadObjectGroup,
                                              R::LoadAnimationSetList,   R::LoadVolumeTable,
                                              R::LoadObjectVolumes,      R::LoadCollisionShapeSet,
                                              R::LoadCollisionShape,     R::LoadShapeSurfaceTable};
    const std::size_t reader = input.choice / 3 % std::size(readers);
    Karnwick::Fuzz::LoadAsResource(input.data, Karnwick::Fuzz::GameOfChoice(input.choice), readers[reader]);
    return 0;
}
