// What each part of the demo adds to the first pack's world: objects (each a key and its ".gao" bytes,
// listed in the world's object list) and the records those objects name (meshes, shape sets, scripts),
// stored in the pack after the world. Each part lives in its own file.
#pragma once

#include "support/WorldPackWriters.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// Setting bit 4 of the behaviour header: the frame update steps the object's modifiers.
inline constexpr std::uint16_t DemoStepsModifiers = 0x10;

// The visual flags of demo objects that the renderers draw: own geometry (bit 3), textured (bit 0), lit
// (bit 6 clear), depth tested (bit 24).
inline constexpr std::uint32_t DemoDrawnVisualFlags = 0x0D22513Fu;
// Script text: select the loaded object of a key; yield `count` times (labels label0, label1, ...).
std::string DemoSelect(std::uint32_t key);
std::string DemoSteps(const std::string& label, int count);

// A demo object (the demo's game, compact layout) placed at a point.
GaoWriter DemoPlacedObject(const char* name, float x, float y, float z);

// A streamed pack is read front to back, so its records must lie in the order the load asks for them:
// first what the objects name, for every part, then what those records name in turn, and so on; last
// what the objects' set-up asks for once the loaded world is initialised.
struct DemoContent {
    std::vector<PackObject> objects;
    std::vector<std::uint8_t> records;       // whole pack records the objects name, as PackWriter writes them
    std::vector<std::uint8_t> nestedRecords; // the records those records name
    std::vector<std::uint8_t> deeperRecords; // the records those name in turn
    std::vector<std::uint8_t> setUpRecords;  // what the objects' set-up asks for, in object order
};

class PackWriter;
class VariableSetWriter;
// An object script: its AI resource (script) naming a model (model) of code (track 0 in the assembler's
// text) and variables, written at the three depths the load reads them.
void AddDemoScript(PackWriter& records, PackWriter& nested, PackWriter& deeper, std::uint32_t script,
                   std::uint32_t model, std::uint32_t code, std::uint32_t variables, const std::string& track,
                   const VariableSetWriter& set);

// Objects whose modifier chains hold inline kinds, one section masked out.
DemoContent DemoModifierContent();
// A floor with a mesh collision part and a dynamic body that falls onto it and rests there: one collider
// sphere, and a script that sets its dynamics flags (gravity block, swept motion) and its gravity.
inline constexpr std::uint32_t DemoFloorKey = 0x0A001201u;
inline constexpr std::uint32_t DemoBodyKey = 0x0A001202u;
inline constexpr float DemoBodyRestHeight = 0.5f; // the floor lies at height 0; the sphere's radius
inline constexpr float DemoBodyStartHeight = 2.0f;
inline constexpr float DemoBodyGravity = -9.8f; // along z
inline constexpr std::uint32_t DemoBodyDynamicsFlags = 0x40000004u;
// The body makes itself reference object 0; after this many steps it probes the floor below it.
inline constexpr int DemoBodyProbeSteps = 5;
DemoContent DemoCollisionContent();
// Moving objects: an oscillation, a keyed curve, a pendulum, a swing set, wind, water and a floater.
DemoContent DemoMotionContent();
// A hanging chain of child objects on a moving owner.
DemoContent DemoChainContent();
inline constexpr std::uint32_t DemoChainOwnerKey = 0x0A001401u;
inline constexpr std::array<std::uint32_t, 4> DemoChainLinkKeys{0x0A001402u, 0x0A001403u, 0x0A001404u,
                                                                0x0A001405u};
// A tether on an object's child objects, with a box nearby that carries a mesh collision part.
DemoContent DemoTetherContent();
inline constexpr std::uint32_t DemoTetherOwnerKey = 0x0A001501u;
inline constexpr std::uint32_t DemoTetherTopKey = 0x0A001502u; // pinned
inline constexpr std::uint32_t DemoTetherMiddleKey = 0x0A001503u;
inline constexpr std::uint32_t DemoTetherEndKey = 0x0A001504u;
inline constexpr std::uint32_t DemoTetherBoxKey = 0x0A001505u;
inline constexpr std::uint32_t DemoTetherBoxShapeSetKey = 0x0A001510u;
inline constexpr std::uint32_t DemoTetherBoxMeshKey = 0x0A001511u;
// Water on a grid mesh with a floater in it, and a wind source beside them.
DemoContent DemoWaterContent();
inline constexpr std::uint32_t DemoWaterKey = 0x0A001701u;
inline constexpr std::uint32_t DemoFloaterKey = 0x0A001702u;
inline constexpr std::uint32_t DemoWindSourceKey = 0x0A001703u;
// Two navigation nodes linked both ways in one network whose root is the first.
DemoContent DemoNavigationContent();
inline constexpr std::uint32_t DemoNavigationRootKey = 0x0A001610u;
inline constexpr std::uint32_t DemoNavigationNodeKey = 0x0A001611u;
inline constexpr std::uint32_t DemoNavigationNetworkKey = 0x0A001607u;
// The first pack world's navigation: the grid set and network set its world record names, and the
// records the load reads for them at each later turn of its request queue. Two grids of one cell, four
// sub-cells a side, over the same ground at heights 0 and 3, each with one portal sub-cell in its corner.
struct DemoNavigation {
    std::uint32_t gridSetKey = 0;
    std::uint32_t networkSetKey = 0;
    std::vector<std::uint8_t> gridSet;    // read right after the world record
    std::vector<std::uint8_t> networkSet; // read after the object list
    std::vector<std::uint8_t> grids;      // read before the objects
    std::vector<std::uint8_t> networks;   // read after the objects
    std::vector<std::uint8_t> payloads;   // read before the objects' records
};
DemoNavigation DemoWorldNavigation();
inline constexpr float DemoNavigationOrigin[2] = {-40.0f, -40.0f};
inline constexpr float DemoUpperGridLevel = 3.0f;
// A mesh that waves and an object whose bones leave trails and that carries a part trail.
DemoContent DemoWaveTrailContent();
inline constexpr std::uint32_t DemoWaveSheetKey = 0x0A001B01u;
inline constexpr std::uint32_t DemoTrailBearerKey = 0x0A001B02u;
// The colour of the bearer's part trail (kind 46, capacity 16), shown by its one-layer material.
inline constexpr std::uint32_t DemoPartTrailColour = 0x00FFC000u;
// The colour of the bearer's two bone trails (kind 9, own space), green with equal red and blue so that
// either byte order shows it the same.
inline constexpr std::uint32_t DemoBoneTrailColour = 0x0040FF40u;
// An object showing a quad whose material has two textured layers, lit by a point light beside it, and a
// second quad beside it carrying a halo (kind 32) that shows the same material.
DemoContent DemoLitObjectContent();
inline constexpr std::uint32_t DemoLitObjectKey = 0x0A002601u;
inline constexpr std::uint32_t DemoLitLightKey = 0x0A002602u;
inline constexpr std::uint32_t DemoHaloLampKey = 0x0A002603u;
// The lit quad's material, which the halos show.
inline constexpr std::uint32_t DemoLitMaterialKey = 0x0A002611u;
inline constexpr std::array<std::uint32_t, 2> DemoLitLayerTextures{0x0B000001u, 0x0B000002u};
// A particle-system object with a one-layer material of a sprite sheet, an owner whose kind-47 effect set
// has a timeline that starts an emission on it and animates the alpha of the owner's material layer (its
// kind-30 modifier binds the particle object), an object showing a prism whose kind-23 strand parameters
// draw three strands with a one-layer material, and an object whose kind-28 level fade raises the alpha
// of its material list's children, and one with a kind-28 heat-shimmer visual.
DemoContent DemoEffectSetContent();
struct EffectSetFixture;
EffectSetFixture DemoEffectSet();
inline constexpr std::uint32_t DemoParticleObjectKey = 0x0A001E01u;
inline constexpr std::uint32_t DemoEffectSetOwnerKey = 0x0A001E02u;
inline constexpr std::uint32_t DemoStrandEffectKey = 0x0A001E03u;
// The particle object's sprite sheet (a texture at the end of the first pack): 2 x 2 frames of plain red, green, blue
// and white, top left first. The strands show their material's colour (magenta).
inline constexpr std::uint32_t DemoParticleSheetTexture = 0x0B000010u;
inline constexpr std::array<std::uint32_t, 4> DemoSheetColours{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
inline constexpr std::uint32_t DemoStrandColour = 0x00FF00FFu;
inline constexpr std::int32_t DemoEffectTimelineId = 3;
inline constexpr std::int32_t DemoEffectEndAlpha = 64;
inline constexpr std::uint32_t DemoPaletteFadeKey = 0x0A001E04u;
inline constexpr std::uint32_t DemoPaletteFadeId = 21;
// The same triangle again with a kind-28 heat-shimmer visual (its heat source queued in both renderers).
inline constexpr std::uint32_t DemoHeatSourceKey = 0x0A001E05u;
inline constexpr float DemoHeatPatchWidth = 2.0f;
// A particle system bound by a kind-30 modifier to a square mesh, whose kind-44 trigger fires the system
// once per period.
DemoContent DemoParticlePassContent();
inline constexpr std::uint32_t DemoBoundParticlesKey = 0x0A001E20u;
inline constexpr std::uint32_t DemoParticleSourceKey = 0x0A001E21u;
inline constexpr float DemoTriggerPeriod = 0.5f;
// An animated object with a one-bone skeleton whose single animation turns its bone.
DemoContent DemoAnimationContent();
inline constexpr std::uint32_t DemoAnimatedKey = 0x0A001801u;
inline constexpr float DemoAnimatedX = -20.0f;
// What an animated object's set-up reads of a one-bone skeleton: the skeleton source (key skeletonKey),
// then the world of bone templates it names (worldKey) holding one template (boneKey) at (x, 0, 1).
std::vector<std::uint8_t> DemoSkeletonRecords(std::uint32_t skeletonKey, std::uint32_t worldKey,
                                              std::uint32_t boneKey, const char* boneName, float x);
// An object in slotted mode with the same kind of skeleton and two animation sets: the first plays three
// entries in a loop (half a second each, repeated once, twice and three times), each placing the bone
// elsewhere; the second is an overlay.
DemoContent DemoSlottedContent();
inline constexpr std::uint32_t DemoSlottedKey = 0x0A001D01u;
inline constexpr std::uint32_t DemoSlottedSetListKey = 0x0A001D02u;
inline constexpr std::uint32_t DemoSlottedSkeletonKey = 0x0A001D10u;
inline constexpr float DemoSlottedX = -24.0f;
// An object whose animation values record plays its own channel set: a quarter turn about the vertical
// axis over its first second, then held.
DemoContent DemoValueContent();
// A scripted spawner and a template: the spawner's track spawns a copy of the template beside it, moves
// it along its axes, hangs it on the pendulum's weight, posts it a message, hides and shows it, dumps its
// token, position and message count with the debug sphere native after 10 steps and kills it 20 steps
// later.
DemoContent DemoObjectNativesContent();
// A scripted navigator that picks its link in the demo network, reads the lower grid's cells, grabs and
// swings the hanging chain, grabs and traverses the tether, switches the trail bearer's trails off and on
// and sets the floater's splash value; it dumps what it picked and read, then the chain and tether state.
inline constexpr std::uint32_t DemoNavigatorKey = 0x0A002501u;
DemoContent DemoNavigationNativesContent();
inline constexpr std::uint32_t DemoObjectTemplateKey = 0x0A001F01u;
inline constexpr std::uint32_t DemoSpawnerKey = 0x0A001F02u;
inline constexpr float DemoSpawnAt[3] = {-20.0f, 12.0f, 0.0f};
inline constexpr std::int32_t DemoCopyMessageId = 300;
// A second slotted object with the first one's set list and skeleton and a blend state for its overlays,
// and a scripted director of its animation: the director starts the overlay, weights a layer, switches
// the effect owner's material layer off and on, stops the overlay, requests the second animation, and
// dumps the current and overlay animations, a layer weight, the animation rate and the overlay's status
// with the debug sphere native every five steps.
// A sign object with a text visual, and a scripted director of the visual natives: the director writes
// the sign's lines (a text, a number with three decimals) and colours a range, sets its query flag bit 2,
// plays the effect-set owner's timeline and triggers an emission of the particle object, and dumps the
// emission's id, the timeline's state, the field of view, the sign's query flags, the particle system's
// flag word and the letterbox with the debug sphere native. The world script makes the sign the camera
// and sets the field of view.
DemoContent DemoVisualNativesContent();
inline constexpr std::uint32_t DemoSignKey = 0x0A002701u;
inline constexpr std::uint32_t DemoVisualDirectorKey = 0x0A002702u;
inline constexpr std::uint32_t DemoSignGlyphs = 64;
inline constexpr const char* DemoSignText = "Karnwick";
inline constexpr std::uint32_t DemoSignColour = 0x7F00FF00u;
// The sign's font (the demo font of the menu pack under a world texture key, at the end of the first
// pack after the particle sheet, its glyph table after it) and the material that shows it.
inline constexpr std::uint32_t DemoSignFontTexture = 0x0B000011u;
inline constexpr std::uint32_t DemoSignFontDescriptor = 0x0A002715u;
inline constexpr std::uint32_t DemoSignFontMaterial = 0x0A002716u;
// The sign again in the second pack, which stays when the first pack goes, every key moved by
// DemoStayingSignKeys and its own copy of the font: the trigger writes its first line and colours the
// same range on its first step, so that the program's later frames show the sign where the first one
// stood.
DemoContent DemoStayingSignContent();
// The script lines that write the staying sign's first line and colour its first four characters.
std::string DemoStayingSignLines();
inline constexpr std::uint32_t DemoStayingSignKeys = 0x80u;
inline constexpr std::uint32_t DemoStayingSignKey = DemoSignKey + DemoStayingSignKeys;
inline constexpr std::uint32_t DemoStayingSignFontTexture = 0x0B000091u;
inline constexpr std::uint32_t DemoStayingSignFontDescriptor = DemoSignFontDescriptor + DemoStayingSignKeys;
// Where the sign's characters land in a w x h picture. The text's rectangles follow the display:
// character i's design cell is w/20 x h/20 (the 0.05 of the line's glyphs) at x = i w/20, drawn at
// 0.65 x 0.5 of its size pulled towards the middle (the second game's layout):
// left = w/2 - (w/2 - i w/20) x 0.325, squeezed to 4:3 about the middle by 4/3 x h/w; its rows run from
// the top down h/20 x 0.325.
struct DemoSignCells {
    float w = 0.0f;
    float h = 0.0f;
    float Squeeze() const { return 4.0f / 3.0f * h / w; }
    float Left(int i) const {
        return ((w / 2 - (w / 2 - w / 20 * static_cast<float>(i)) * 0.325f) - w / 2) * Squeeze() + w / 2;
    }
    float Right(int i) const { return Left(i) + w / 20 * 0.325f * Squeeze(); }
    float Bottom() const { return h / 20 * 0.325f; }
};
inline constexpr float DemoFieldOfView = 0.75f;
// The colour diffusion's intensity byte the world script sets.
inline constexpr float DemoDiffusionIntensity = 12.0f;
DemoContent DemoAnimationNativesContent();
inline constexpr std::uint32_t DemoAnimationDirectorKey = 0x0A002401u;
inline constexpr std::uint32_t DemoDancerKey = 0x0A002402u;
inline constexpr float DemoDancerX = -36.0f;
inline constexpr std::uint32_t DemoValueKey = 0x0A001C01u;
inline constexpr float DemoValueX = -28.0f;
// A scripted object whose track makes a beam and a particle spray (render-manager nodes from the Auto
// counter, ids kept in its locals 0 and 4), starts a black screen fade and builds a media screen whose
// item sends it a message once the screen is open (records in its locals 32 to 52), then parks.
DemoContent DemoRenderNodeContent();
// The node lines and the screen lines of its track, each alone and parked.
std::string DemoRenderNodeTrack();
std::string DemoScreenTrack();
inline constexpr std::uint32_t DemoRenderNodeOwnerKey = 0x0A002001u;
// The kind of the message the render-node owner's media screen sends it while its item is selected.
inline constexpr std::uint32_t DemoScreenMessageKind = 46;
inline constexpr std::int32_t DemoSprayParticles = 64;
// Two post-FX volumes sharing a portal, and a post-FX boundary, along the line y = DemoCameraZoneY.
DemoContent DemoCameraZoneContent();
inline constexpr std::uint32_t DemoLowerVolumeKey = 0x0A001901u;
inline constexpr std::uint32_t DemoUpperVolumeKey = 0x0A001902u;
inline constexpr std::uint32_t DemoPortalKey = 0x0A001903u;
inline constexpr std::uint32_t DemoBoundaryKey = 0x0A001904u;
inline constexpr float DemoCameraZoneY = 60.0f;
// The lower volume spans x -60 to -40, the upper one -40 to -20; the portal stands at x -40.
inline constexpr float DemoPortalX = -40.0f;
inline constexpr float DemoBoundaryX = -100.0f;
// The drawn scene ahead of the camera (the world's view at the origin looks along -y, z up): an unlit
// floor, a box lit by a point light, a blended glass panel, a fog volume around the camera and the player
// (a box with a shadow controller). Both packs carry it, the second with every key moved by
// DemoSceneSecondKeys, so that it is drawn before and after the second pack streams in.
DemoContent DemoSceneContent(std::uint32_t keyOffset);
inline constexpr std::uint32_t DemoSceneSecondKeys = 0x80u;
inline constexpr std::uint32_t DemoSceneFloorKey = 0x0A002801u;
inline constexpr std::uint32_t DemoSceneBoxKey = 0x0A002802u;
inline constexpr std::uint32_t DemoScenePanelKey = 0x0A002803u;
inline constexpr std::uint32_t DemoScenePlayerKey = 0x0A002804u;
inline constexpr std::uint32_t DemoSceneLampKey = 0x0A002805u;
inline constexpr std::uint32_t DemoSceneFogKey = 0x0A002806u;
inline constexpr float DemoSceneFloorHeight = -2.0f;
inline constexpr float DemoSceneBoxY = -10.0f;
// The keys of its objects.
inline constexpr std::uint32_t DemoOscillatingKey = 0x0A001301u;
inline constexpr std::uint32_t DemoKeyedCurveKey = 0x0A001302u;
inline constexpr std::uint32_t DemoPendulumAnchorKey = 0x0A001303u;
inline constexpr std::uint32_t DemoPendulumWeightKey = 0x0A001304u;
inline constexpr std::uint32_t DemoSwingSetKey = 0x0A001305u;
inline constexpr std::uint32_t DemoSwingSeatKey = 0x0A001306u;

// A sound-list volume around the listener's start: an object at the origin whose kind-15 box reaches
// DemoSoundVolumeReach in every direction, and whose first list plays the demo's looping tone on a sound
// slot of the effects without attachment, so that the world's update starts it once the game sound runs.
DemoContent DemoSoundVolumeContent();
inline constexpr std::uint32_t DemoSoundVolumeKey = 0x0A003001u;
inline constexpr std::uint32_t DemoSoundVolumeSlot = 21;
inline constexpr float DemoSoundVolumeReach = 500.0f;

} // namespace Karnwick::Testing
