/*
 * Fills the machine's handler tables from one ordered list of row domains, in two passes. The
 * first stores the built-in operators and then the domains marked early; the second stores all the
 * others for the running game. Both passes go through the same row registration, which overwrites
 * a slot that is already filled, so the order of the passes and of the list decides which handler
 * an id ends up with.
 */
#include "ai/natives/Registration.h"

#include "ai/machine/HandlerTables.h"
#include "ai/machine/Operators.h"
#include "ai/natives/Rows.h"
#include "ai/natives/animation/AnimationNativeRows.h"
#include "ai/natives/audio/AudioNativeRows.h"
#include "ai/natives/collision/CollisionNativeRows.h"
#include "ai/natives/components/ComponentNativeRows.h"
#include "ai/natives/frontend/FrontendNativeRows.h"
#include "ai/natives/navigation/NavigationNativeRows.h"
#include "ai/natives/gamestate/GameStateNativeRows.h"
#include "ai/natives/media/MediaNativeRows.h"
#include "ai/natives/objects/ObjectNativeRows.h"
#include "ai/natives/visual/VisualNativeRows.h"
#include "core/AppState.h"
#include "menus/GalleryNatives.h"
#include "profiles/SaveNatives.h"
#include "render/nodes/NodeNatives.h"
#include "world/components/modelinstances/ModelInstanceNatives.h"
#include "world/components/segmentchain/SegmentChainNatives.h"

namespace Engine::AI::Natives {
namespace {

// Each entry holds a name, a function returning the domain's rows, and the early flag. The order
// matters: when two domains have a row for the same id in the running game, the lower one replaces
// the handler and, for a library slot, its pure-native entry as well. The stub domains stand near
// the top so that a real native further down takes over its stub's slot. A new domain that has to
// override another belongs below it, and one that is not listed here is not registered by either
// pass.
constexpr RowDomain RegisteredDomains[] = {
    {"shared stubs", EarlyStubRows, true},
    {"member access", MemberAccessRows, true},
    {"game stubs", StubRows, false},
    {"object builtins", ObjectBuiltinRows, false},
    {"property accessors", PropertyAccessorRows, false},
    {"math", MathRows, false},
    {"world session", WorldSessionRows, false},
    {"dynamics", DynamicsRows, false},
    {"object state", ObjectStateRows, false},
    {"object placement", ObjectPlacementRows, false},
    {"object hierarchy", ObjectHierarchyRows, false},
    {"object lifetime", ObjectLifetimeRows, false},
    {"messages", MessageRows, false},
    {"dynamics bodies", BodyRows, false},
    {"object networks", ObjectNetworkRows, false},
    {"network links", NetworkLinkRows, false},
    {"navigation grids", NavigationGridRows, false},
    {"navigation grid searches", NavigationGridSearchRows, false},
    {"hit shapes", HitShapeRows, false},
    {"contacts", ContactRows, false},
    {"casts", CastRows, false},
    {"edge queries", EdgeQueryRows, false},
    {"edge chains", EdgeChainRows, false},
    {"collision volumes", VolumeRows, false},
    {"mesh sweeps", MeshSweepRows, false},
    {"bodies over edges", BodyEdgeRows, false},
    {"flow", FlowRows, false},
    {"vector", VectorRows, false},
    {"geometry", GeometryRows, false},
    {"bits", BitRows, false},
    {"debug", DebugRows, false},
    {"string", StringRows, false},
    {"option flags", OptionFlagRows, false},
    {"animation requests", AnimationRequestRows, false},
    {"animation state", AnimationStateRows, false},
    {"animation layers", AnimationLayerRows, false},
    {"overlays", OverlayRows, false},
    {"animation sets", AnimationSetRows, false},
    {"value track states", TrackStateRows, false},
    {"materials", MaterialRows, false},
    {"object reads", ObjectReadRows, false},
    {"vector math", VectorMathRows, false},
    {"animated parts", PartRows, false},
    {"persistent records", PersistentRecordRows, false},
    {"script timers", ScriptTimerRows, false},
    {"rewind", RewindRows, false},
    {"game state", GameStateRows, false},
    {"game values", GameValueRows, false},
    {"text references", TextReferenceRows, false},
    {"saves", Saves::NativeRows, false},
    {"model instances", World::ModelInstances::Rows, false},
    {"segment chains", World::SegmentChain::Rows, false},
    {"tethers", TetherRows, false},
    {"hanging chains", ChainRows, false},
    {"hanging chain turns", ChainTurnRows, false},
    {"modifier parameters", ModifierParameterRows, false},
    {"trails and three-link controllers", TrailAndLinkRows, false},
    {"render effect switches", RenderEffectSwitchRows, false},
    {"render effect parameters", RenderEffectParameterRows, false},
    {"render nodes", Render::Nodes::Rows, false},
    {"media records", MediaRecordRows, false},
    {"media commands", MediaCommandRows, false},
    {"script requests", ScriptRequestRows, false},
    {"particles", ParticleRows, false},
    {"effect timelines", EffectTimelineRows, false},
    {"world view", WorldViewRows, false},
    {"visual links", VisualLinkRows, false},
    {"text visuals", TextVisualRows, false},
    {"voice messages", VoiceMessageRows, false},
    {"music entries", MusicEntryRows, false},
    {"unlocks", Menu::GalleryNatives, false},
    {"input", InputRows, false},
    {"movies", MovieRows, false},
    {"map screen", MapScreenRows, false},
    {"UI commands", UICommandRows, false},
    {"screen texts", ScreenTextRows, false},
    {"sound playing", SoundPlayRows, false},
    {"sound categories", SoundCategoryRows, false},
    {"spoken language", SpokenLanguageRows, false},
    {"listener", ListenerRows, false},
    {"sound switches", SoundSwitchRows, false},
};

// Registers the domains whose flag equals the argument, so each domain belongs to exactly one of
// the two passes. The game index is read once and holds for the whole pass. Rows are filtered by
// their game mask: a row for the later games has mask 6, which game 0 skips (6 >> 0 is even) and
// game 2 accepts (6 >> 2 is 1).
void RegisterDomains(bool early) {
    const int game = Core::CurrentGame();
    for (const RowDomain& domain : RegisteredDomains)
        if (domain.early == early)
            RegisterRows(domain.rows(), game);
}

} // namespace

// Hands out the same list that registration walks, names included; registration itself does not
// use the names.
std::span<const RowDomain> RowDomains() {
    return RegisteredDomains;
}

// The operators go in before the early domains, so an early row with the id of a built-in operator
// replaces it.
void RegisterOperators() {
    const auto& operators = Operators::MachineOperators();
    // Slots without a built-in operator are skipped, not stored as null. The others are registered
    // under the id listed for their slot, not by the slot number directly.
    for (std::uint16_t slot = 0; slot < OperatorSlotCount; ++slot)
        if (operators[slot])
            RegisterById(OperatorTableNumber, OperatorIds[slot], operators[slot]);
    RegisterDomains(true);
}

// Has to come after RegisterOperators, because its rows may replace handlers stored there: ids
// 2048 to 4095 go to the operator table, so the row for 2054 lands among the operators. The pass
// clears nothing first, so a slot without a row for the running game keeps the handler it had.
void RegisterAll() {
    RegisterDomains(false);
}

} // namespace Engine::AI::Natives
