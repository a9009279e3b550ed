/*
 * Builds the state that scripts, resources and worlds need before a world can load, and translates
 * pointers and keys into script values. The set-up fills the script machine's hook table with
 * functions from here and from other modules. When a script refers to something by key, the
 * resolver asks the global loader whether the key is known, finds the loaded object or world, and
 * converts its pointer to a token through the two registries. Sound references take a separate
 * path through functions that the audio session installs.
 */
#include "app/EngineCore.h"

#include "ai/code/FunctionTable.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/PointerTokens.h"
#include "ai/machine/ValueTypes.h"
#include "ai/machine/VmHooks.h"
#include "ai/natives/NativeState.h"
#include "ai/natives/Registration.h"
#include "ai/objects/NavigationAccess.h"
#include "ai/objects/ObjectEvents.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "fx/particles/ParticlePool.h"
#include "resources/DeserializerRegistry.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjectLoader.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"
#include "world/containers/Containers.h"
#include "world/containers/ScriptStateBlock.h"
#include "world/containers/WorldSession.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/TypedRecords.h"
#include "world/decode/WorldResource.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"
#include "world/view/TextVisuals.h"

#include <cstring>
#include <memory>

namespace Engine::Core {
namespace {

// The index counts four-byte floats, not bytes: index 7 writes bytes 28 to 31.
void SetBlockFloat(World::ScriptStateBlock& block, int index, float value) {
    std::memcpy(block.bytes + 4 * index, &value, 4);
}

// Makes a recorder in state 0 with its clock at zero. The step is one 60 Hz frame, held once in
// whole microseconds and once in fractional milliseconds, so the two must change together.
std::unique_ptr<World::Rewind::Clock> MakeRecorder() {
    auto recorder = std::make_unique<World::Rewind::Clock>();
    recorder->scale = 1.0f;
    recorder->stepMicros = 16666;
    recorder->stepMilliseconds = 16.666666f;
    recorder->keyUnit = 1000;
    recorder->state = 0;
    recorder->clockMicros = 0;
    recorder->suspendedAtMicros = 0;
    recorder->playbackScale = 0.0f;
    recorder->playbackStepMicros = 0;
    recorder->frameCount = CurrentGame() == 0 ? 26 : 21;
    recorder->entries.reserve(20);
    return recorder;
}

// The loaded object of a key's identity in the global loader; nullopt when none is (or no loader).
std::optional<void*> LoadedObjectOfKey(std::uint32_t key) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!loader)
        return std::nullopt;
    // The optional separates two cases that the resolver answers differently: no value at all, and
    // a value that is a null pointer.
    return loader->FindLoaded(loader->ResolveKey(key));
}

// 0xFFFFFFFF from ResolveKey counts as a key the loader does not know.
bool HasLoaderAndResolves(std::uint32_t key) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    return loader && loader->ResolveKey(key) != 0xFFFFFFFFu;
}

} // namespace

SoundReferenceServices& SoundReferences() {
    // Created on the first call and shared by later callers, so installed functions stay in place
    // for the resolver.
    static SoundReferenceServices services;
    return services;
}

bool InitializeEngineCore() {
    Resource::Requests::Reset();
    // From the id tables on, the set-up makes what the teardown's world-session step takes down, so
    // that step runs also when the set-up stops half-way.
    App().engineCoreReady = true;
    AI::InitIdTables();
    AI::Designated = {};
    World::TextVisual::ClearSubstitutionStrings();
    AI::SetUpMachine();
    AI::VmHookSlots& hooks = AI::VmHooks();
    hooks.functionDescriptor = AI::RegisterFunctionRecord;
    hooks.clearFunctionTable = AI::ClearFunctionTable;
    hooks.tokenFromPointer = AI::TokenFromPointer;

    // From here on a false return leaves engineCoreReady set, which is what makes the teardown run
    // for the part already built.
    if (!Resource::CreateGameResourceLoader(vur::Archive::MainArchive().get()))
        return false;

    hooks.objectToken = VmObjectToken;
    hooks.referenceResolver = VmResolveReference;
    hooks.worldRefresh = World::RefreshSlotWorldObjects;
    hooks.worldByKey = FindWorldByKey;

    AI::Natives::RegisterAll();
    AI::InstallNavigationAccess();
    World::Objects::SetBindingEventSender(AI::SendBindingBreakEvent);

    // The decoders of a world's resources: world records, game objects and the typed records.
    namespace Kind = Resource::DeserializerKind;
    Resource::RegisterDeserializer(Kind::World, Resource::LoadWorldResource);
    Resource::RegisterDeserializer(Kind::WorldKeyList, Resource::LoadWorldKeyList);
    Resource::RegisterDeserializer(Kind::WorldObjectList, Resource::LoadWorldObjectList);
    Resource::RegisterDeserializer(Kind::GameObject, Resource::LoadGameObject);
    Resource::RegisterDeserializer(Kind::ObjectList, Resource::LoadObjectList);
    Resource::RegisterDeserializer(Kind::ObjectGroup, Resource::LoadObjectGroup);
    Resource::RegisterDeserializer(Kind::AnimationSetList, Resource::LoadAnimationSetList);
    Resource::RegisterDeserializer(Kind::VolumeTable, Resource::LoadVolumeTable);
    Resource::RegisterDeserializer(Kind::ObjectVolumes, Resource::LoadObjectVolumes);
    Resource::RegisterDeserializer(Kind::CollisionShapeSet, Resource::LoadCollisionShapeSet);
    Resource::RegisterDeserializer(Kind::CollisionShape, Resource::LoadCollisionShape);
    Resource::RegisterDeserializer(Kind::ShapeSurfaceTable, Resource::LoadShapeSurfaceTable);
    // What objects show: graphic objects of every type (particle systems among them).
    Resource::RegisterDeserializer(Kind::GraphicObject, Resource::LoadGraphicObject);

    World::ScriptStateBlock& block = World::CurrentScriptStateBlock();
    // Only the first four bytes are zeroed. Of the floats after them, 1, 2, 4 and 7 are set here,
    // while 3, 5 and 6 keep what they held.
    std::memset(block.bytes, 0, 4);
    SetBlockFloat(block, 1, 1.0f);
    SetBlockFloat(block, 2, 0.0f);
    SetBlockFloat(block, 4, 1.0f);
    SetBlockFloat(block, 7, 80.0f);

    for (AI::Natives::SharedSlot& slot : AI::Natives::SharedSlots())
        slot.inUse = 0;

    Resource::Textures::ResetAnimationStates();
    FX::Particles::ParticlePool::Clear();
    Resource::Textures::ResetRegistry();

    AI::Natives::ScriptDefaults& defaults = AI::Natives::Defaults();
    defaults.first = -10.0f;
    defaults.second = -3.0f;
    defaults.third = -1.0f;
    // Instance is used without a null check because a failed loader creation has already returned
    // above.
    Resource::GameResourceLoader::Instance()->ZeroTextListCounters();
    defaults.fourth = 0.5f;

    if (!World::InitWorldSession())
        return false;

    // A recorder left from an earlier set-up goes with its tracks.
    World::Rewind::DestroyRecorder();
    World::Rewind::Install(MakeRecorder());

    Log::Write(Log::Info, "engine core initialized");
    return true;
}

std::uint32_t VmObjectToken(const void* objectOrWorld) {
    // Only registered objects are in the object index, so any pointer may be looked up there first.
    const std::uint32_t token =
        World::Objects::TokenOf(static_cast<const vur::ziz::GameObject*>(objectOrWorld));
    // Zero means the object registry does not know the pointer, so the same address is then tried
    // as a world container.
    return token != 0
               ? token
               : World::Containers::TokenOf(static_cast<const vur::ziz::WorldContainer*>(objectOrWorld));
}

void* FindWorldByKey(std::uint32_t key) {
    return World::Containers::FindByKey(key);
}

// Key 0 gives 0 for every kind. After that each kind has its own rules, and a key that cannot be
// translated mostly comes back as it was, so callers must expect either a token or a raw key.
std::uint32_t VmResolveReference(std::uint16_t kind, std::uint32_t key) {
    if (key == 0)
        return 0;
    const int game = CurrentGame();
    if (kind == '(') {
        // These small keys pass through before any look-up; 3 does so only in game 2, and in other
        // games it is resolved like an ordinary key.
        if (key == 1 || key == 2 || (key == 3 && game == 2))
            return key;
        if (!HasLoaderAndResolves(key))
            return key;
        const std::optional<void*> loaded = LoadedObjectOfKey(key);
        // No value gives 0xFFFFFFFF and a null pointer gives 0, so a script can tell the two
        // results apart.
        if (!loaded)
            return 0xFFFFFFFFu;
        if (!*loaded)
            return 0;
        const std::uint32_t token = VmObjectToken(*loaded);
        return token != 0 ? token : key;
    }
    if (kind == '/') {
        const SoundReferenceServices& sound = SoundReferences();
        if (!sound.hasScheduler || !sound.hasScheduler())
            return key;
        // Tested before the mask below, because 0xFFFFFFFF also has its top four bits set and
        // would otherwise be cut to 0x0FFFFFFF.
        if (key == 0xFFFFFFFFu)
            return game == 2 ? 0xFFFFFFFFu : 0;
        // Only keys with all four top bits set are reduced: 0xF0000123 becomes 0x123, while
        // 0x10000123 is returned unchanged.
        if ((key & 0xF0000000u) != 0xF0000000u)
            return key;
        const std::uint32_t low = key & 0x0FFFFFFFu;
        if (game == 2 || Resource::PackOpened())
            return low;
        // Without an opened pack, outside game 2, the bits are dropped only if the catalog finds
        // the reduced event. The function pointers are tested first since each may be absent.
        if (sound.hasCatalog && sound.hasCatalog() && sound.findEvent && sound.findEvent(low))
            return low;
        return key;
    }
    if (!HasLoaderAndResolves(key))
        return key;
    void* world = FindWorldByKey(key);
    // The loader knows the key but no world container is found for it: the answer is 0, not the
    // key.
    if (!world)
        return 0;
    // Goes through the hook table instead of calling VmObjectToken directly; an empty hook gives 0
    // and so returns the key.
    const AI::VmHookSlots& hooks = AI::VmHooks();
    const std::uint32_t token = hooks.objectToken ? hooks.objectToken(world) : 0;
    return token != 0 ? token : key;
}

bool IsRewindPlaying() {
    return World::Rewind::PlaybackClockMicros() != nullptr;
}

} // namespace Engine::Core
