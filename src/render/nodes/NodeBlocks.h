// The per-type parameter blocks of a render-manager node and the items of their lists. Every node carries
// all of them side by side; a node uses the block of its own type and leaves the others at their defaults.
// Colours are packed 0xAARRGGBB.
#pragma once

#include "core/math/Vector.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace vur::ziz {

struct GameObject;

// The largest float below the largest one (0x7F7FFFF8): a time that never runs out in practice.
inline constexpr float NeverSeconds = 3.4028220e38f;
// The floor of the sprays and markers after their lists are sized (0xD1BA43B7).
inline constexpr float NoFloor = -1.0e11f;
// The most particles, items or streaks a script may ask a list for.
inline constexpr std::int64_t MaxNodeItems = 16384;

// A float truncated toward zero; NaN and values beyond the 32-bit range give the lowest integer, as the
// processor's conversion does.
inline std::int32_t TruncateToInt32(float value) {
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

namespace NodeItems {

struct Billboard {
    Engine::Math::Vec3 position;
    Engine::Math::Vec3 velocity;
    float age = 0.0f;
    float size = 0.0f;
    std::uint32_t colour = 0;
};

struct Streak {
    Engine::Math::Vec3 position;
    Engine::Math::Vec3 velocity;
    float life = 0.0f;
    float fade = 0.0f; // 1 / life at respawn
    std::uint8_t respawned = 0;
};

struct Ribbon {
    Engine::Math::Vec3 start;
    Engine::Math::Vec3 end;
    float width = 0.0f;
    std::uint32_t colour = 0;
};

struct WedgeEntry {
    Engine::Math::Vec3 position;
    Engine::Math::Vec3 velocity;
    float life = 0.0f;
    float lengthStart = 0.0f;
    float lengthEnd = 0.0f;
    float width = 0.0f;
    float age = 0.0f;
    std::uint32_t colour = 0;
};

struct Wedge {
    Engine::Math::Vec3 point;
    Engine::Math::Vec3 direction;
    float length = 0.0f;
    float width = 0.0f;
    std::uint32_t colour = 0;
};

struct GridEdge {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    float values[2] = {};
};

struct GridRow {
    std::uint8_t valid = 0;
    std::uint64_t firstCell = 0;
};

struct GridCell {
    Engine::Math::Vec3 position;
    Engine::Math::Vec3 velocity;
    float values[3] = {};
    std::uint32_t colour = 0;
    std::uint8_t counter = 0;
    float floor = 0.0f; // the lowest height the cell may reach
};

struct GridTemplate {
    Engine::Math::Vec3 base;
    Engine::Math::Vec3 base2;
    Engine::Math::Vec3 extent;
    Engine::Math::Vec3 extent2;
    Engine::Math::Vec3 acceleration;
    float value = 0.0f;
    std::uint32_t colour = 0;
    std::uint8_t counter = 0;
};

struct TurnedBillboard {
    std::uint8_t enabled = 0;
    std::uint8_t direction = 0; // 0 to 7
    std::uint32_t colour = 0;
    float size = 0.0f;
    float growth = 0.0f;
    float fall = 0.0f;
    Engine::Math::Vec3 position;
    Engine::Math::Vec3 velocity;
    float age = 0.0f;
};

struct Ray {
    float direction[2] = {}; // cosine, sine
    float length = 0.0f;
    float width = 0.0f;
    float fraction = 0.0f;
    std::uint8_t octant = 0;
    std::uint8_t nextOctant = 0;
};

struct SizedBillboard {
    std::uint8_t enabled = 0;
    float size = 0.0f;
    Engine::Math::Vec3 position;
    Engine::Math::Vec3 velocity;
    float age = 0.0f;
    float fall = 0.0f;
};

struct OrientedQuad {
    Engine::Math::Vec3 centre;
    Engine::Math::Vec3 axisU;
    Engine::Math::Vec3 axisV;
    float lifeLeft = 0.0f;
    float size = 0.0f;
    std::uint32_t colour = 0;
};

struct GlyphQuad {
    Engine::Math::Vec3 corners[4];
    float uv[4][2] = {};
};

} // namespace NodeItems

// Type 1: a straight beam.
struct Type1Params {
    Engine::Math::Vec3 pointA{-10.0f, 0.0f, 0.0f};
    Engine::Math::Vec3 pointB{10.0f, 10.0f, 0.0f};
    Engine::Math::Vec3 fallbackSide{0.0f, 0.0f, 1.0f};
    float halfWidth = 0.1f;
    std::uint32_t colour = 0xFFFFFFFFu;
    float capLength = 0.0f;
};

// Type 2: a jagged beam that grows and shrinks.
struct Type2Params {
    Engine::Math::Vec3 pointA{-10.0f, -10.0f, 3.0f};
    Engine::Math::Vec3 pointB{10.0f, 10.0f, 3.0f};
    Engine::Math::Vec3 up{0.0f, 0.0f, 1.0f};
    float halfWidth = 0.1f;
    float jitter = 2.0f;
    float growTime = 0.0f;
    float shrinkStart = NeverSeconds;
    float duration = NeverSeconds;
    std::uint32_t beamFlags = 0; // bit 1: one UV pair per vertex
    std::uint32_t colour = 0xFFFFFFFFu;
    float age = 0.0f;
    std::int32_t pointCount = 15;
    std::vector<Engine::Math::Vec3> points; // angle, radius, position along the beam
};

// The fields types 4 and 5 share, in this order.
struct FlareCommon {
    Engine::Math::Vec3 position;
    Engine::Math::Vec3 offset;
    float size = 0.5f;
    float fadeTime = 3.0f;
    float testSize = 0.0f;
    std::uint8_t scaleByVisibility = 0;
    std::uint8_t blendByVisibility = 1;
    std::uint8_t perspectiveSize = 1;
    std::uint8_t screenTest = 1;
    std::uint8_t noJumpTest = 0;
    std::uint8_t fadeOut = 0;
    std::int32_t testMode = 0;
    Engine::Math::Vec3 worldPosition;
    float visibility = 0.0f;
    std::uint8_t shown = 0;
    Engine::Math::Vec3 lastPosition;
    std::uint8_t hiding = 1;
    std::uint8_t fadeOutRequested = 0;
};

// Type 4: a screen-tested glow sprite.
struct Type4Params : FlareCommon {
    std::int32_t frameIndex = 0;
    std::uint32_t colour = 0xFFFFFFFFu;
    std::uint32_t fadeColour = 0;
};

// Type 5: the glow sprite in nine layers.
struct Type5Params : FlareCommon {
    float animation[9] = {-0.15f, 0.0f, 0.25f, 0.4f, 0.6f, 0.7f, 0.8f, 1.0f, 0.06f};
    float layerScale[9] = {0.06f, 0.15f, 0.3f, 0.07f, 0.06f, 0.11f, 0.03f, 0.06f, 0.04f};
    std::int32_t layerFrame[9] = {3, 2, 1, 3, 0, 4, 4, 4, 4};
    std::uint32_t layerColour[9] = {0xFF009999u, 0xFF006666u, 0xFF005050u, 0xFF005050u, 0xFF005050u,
                                    0xFF008080u, 0xFF009999u, 0xFF006666u, 0xFF003333u};
};

// Type 6: sprite particles.
struct Type6Params {
    std::vector<NodeItems::Billboard> items;
    std::uint64_t capacity = 0;
    Engine::Math::Vec3 templatePosition;
    Engine::Math::Vec3 templateVelocity;
    float maxAge = 2.0f;
    float damping = 0.9f;
    float sizeStart = 0.5f;
    float sizeEnd = 2.0f;
    std::uint32_t colourStart = 0xFFFFFFFFu;
    std::uint32_t colourEnd = 0;
    double stepCarry = 0.0;
};

// Type 7: a grid of coloured cells on the screen.
struct Type7Params {
    std::uint8_t rows = 8;
    std::uint8_t columns = 8;
    std::uint32_t palette[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    Engine::Math::Vec3 origin;
    float rowHeights[8] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    float columnWidths[8] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    std::uint8_t cells[8][8] = {}; // palette indices; above 7 empty
};

// Type 8: a segment from a point towards the camera.
struct Type8Params {
    Engine::Math::Vec3 worldPoint;
    Engine::Math::Vec3 viewPoint;
    Engine::Math::Vec3 pointA;
    Engine::Math::Vec3 pointB;
    std::uint8_t enabled = 0;
    std::uint8_t captured = 0;
    float timeLeft = 1.0f;
    float width = 1.0f;
    std::uint32_t colour = 0xFFFFFFFFu;
};

// Type 9: the streak emitter and its drawn segments.
struct Type9Params {
    std::vector<NodeItems::Streak> particles;
    std::vector<NodeItems::Ribbon> segments;
    std::uint64_t count = 0;
    std::uint64_t appliedCount = 0;
    Engine::Math::Vec3 emitterPosition;
    Engine::Math::Vec3 direction{0.0f, 0.0f, 1.0f};
    Engine::Math::Vec3 gravity{0.0f, 0.0f, -2.0f};
    float coneAngle = 0.0f;
    float speedMin = 2.0f;
    float speedMax = 4.0f;
    float drag = 0.9f;
    float maxWidth = 2.0f;
    float lifeMin = 1.0f;
    float lifeMax = 2.0f;
    float stretch = 1.0f;
    float interval = 0.1f;
    float respawnMin = 0.0f;
    float respawnMax = 0.0f;
    double emitTimer = 0.0;
    std::uint32_t colour = 0xFFFFFFFFu;
    std::int32_t stretchMode = 0;
    std::uint8_t ended = 0;
    std::uint8_t oneShot = 0;
    std::uint8_t respawn = 0;
};

// Type 10: arrows.
struct Type10Params {
    std::vector<NodeItems::WedgeEntry> entries;
    std::uint64_t activeCount = 0;
    std::vector<NodeItems::Wedge> items;
};

// Type 12: the grid emitter.
struct Type12Params {
    std::uint64_t appliedItemCount = 0;
    std::int32_t indexStride = 0;
    std::vector<NodeItems::GridEdge> edges;
    std::vector<NodeItems::GridRow> rows;
    std::vector<NodeItems::GridCell> cells;
    std::uint64_t validCellCount = 0;
    std::uint64_t edgeIndexCount = 0;
    std::uint64_t vertexCount = 0;
    std::vector<NodeItems::GridTemplate> templates;
    std::uint64_t itemCount = 0;
    std::uint64_t edgeCount = 0;
    std::uint64_t rowCount = 0;
    std::uint64_t currentRow = 0;
    std::int32_t selectedTemplate = 0;
    std::int32_t selectedEdge = 0;
    std::uint8_t hold = 0;
    float gravity = 0.0f;
    Engine::Math::Vec3 damping;
    float advanceDistance = 0.0f;
    Engine::Math::Vec3 mapping[3];
    Engine::Math::Vec3 mappingOffset;
};

// Type 13: the particle spray.
struct Type13Params {
    std::vector<NodeItems::TurnedBillboard> particles;
    std::int64_t activeCount = 0;
    std::int32_t frameIndex = 0;
    Engine::Math::Vec3 emitterOffset;
    Engine::Math::Vec3 emitterVelocity;
    Engine::Math::Vec3 emitterDamping; // 1 minus what the script gave
    float gravity = 0.0f;
    float floor = 0.0f;
    Engine::Math::Vec3 wind;
    float growthMin = 0.0f;
    float growthMax = 0.0f;
    float speedMin = 0.0f;
    float speedMax = 0.0f;
    Engine::Math::Vec3 directionMin;
    Engine::Math::Vec3 directionMax;
    float sizeMin = 0.0f;
    float sizeMax = 0.0f;
    Engine::Math::Vec3 velocityDamping; // 1 minus what the script gave
    float growthDamping = 0.0f;         // 1 minus what the script gave
    float fadeInTime = 0.0f;
    float fadeOutTime = 0.0f;
    float ageNoise = 0.0f;
    std::uint32_t colourStart = 0;
    std::uint32_t colourMid = 0;
    std::uint32_t colourEnd = 0;
    std::int32_t burstLeft = 0;
    std::uint8_t limited = 0;
    float interval = 0.0f;
    double nextSpawn = 0.0;
    double clock = 0.0;
};

// Type 17: the owner drawn a second time.
struct Type17Params {
    GameObject* target = nullptr;
    float value = 0.0f;
    Engine::Math::Vec3 scale{1.0f, 1.0f, 1.0f};
};

// Type 18: the halo of rays.
struct Type18Params {
    static constexpr int MaxRays = 128;
    Engine::Math::Vec3 position;
    float angleJitter = 0.2f;
    float lengthMin = 10.0f;
    float lengthMax = 15.0f;
    float widthMin = 1.0f;
    float widthMax = 2.0f;
    float angleJitter2 = 0.2f;
    float lengthMin2 = 2.0f;
    float lengthMax2 = 4.0f;
    float widthMin2 = 2.0f;
    float widthMax2 = 3.0f;
    float spread = 3.0f;
    float transitionDistance = 1.0f;
    float transitionTime = 0.1f;
    float cameraPull = 10.0f;
    std::int32_t rayCount = 32;
    std::uint32_t colour = 0;
    std::uint8_t screenSpace = 1;
    std::uint8_t facingTest = 1;
    std::uint8_t hidden = 0;
    std::uint8_t behind = 0;
    NodeItems::Ray rays[MaxRays];
    float sectors[8] = {};
    std::uint32_t sampleMask = 0;
    Engine::Math::Vec3 lastPosition;
};

// Type 19: the glyph quads of an object's text.
struct Type19Params {
    GameObject* textObject = nullptr;
    std::uint32_t colourLeft = 0xFFFFFFFFu;
    std::uint32_t colourRight = 0xFFFFFF00u;
    float time = 5.0f;
    std::vector<NodeItems::GlyphQuad> glyphs;
};

// Type 20: quads emitted from the owner along its axes.
struct Type20Params {
    std::vector<NodeItems::OrientedQuad> items;
    std::uint64_t capacity = 0;
    float life = 5.0f;
    float growth = 1.0f;
    float interval = 0.2f;
    float speed = 1.0f;
    std::uint32_t colourStart = 0xFFFFFFFFu;
    std::uint32_t colourEnd = 0;
    std::uint8_t stopped = 0;
    std::int32_t emitMode = 0; // 0 timed, 1 once, 2 done
    double clock = 0.0;
};

// Type 21: a quad standing on an axis.
struct Type21Params {
    Engine::Math::Vec3 position;
    Engine::Math::Vec3 axis;
    float halfWidth = 1.0f;
    float maxTilt = 0.8f;
    float height = 0.0f;
    std::uint32_t colour = 0xFFFFFFFFu;
};

// Type 22: marker particles.
struct Type22Params {
    std::vector<NodeItems::SizedBillboard> particles;
    std::int32_t frameIndex = 0;
    float sizeMin = 0.0f;
    float sizeMax = 0.0f;
    float gravity = 0.0f;
    float interval = 0.0f;
    float floor = 0.0f;
    float maxAge = 0.0f;
    Engine::Math::Vec3 spawnOffset;
    Engine::Math::Vec3 velocityMin;
    Engine::Math::Vec3 velocityMax;
    double nextSpawn = 0.0;
    double clock = 0.0;
};

// Type 23: an object's sprite drawn as a screen rectangle.
struct Type23Params {
    float rect[4] = {}; // x, y, width, height as screen fractions
    float extra = 0.0f;
    float opacity = 1.0f;
    std::int32_t imageA = -1;
    std::int32_t imageB = -1;
    GameObject* object = nullptr;
};

} // namespace vur::ziz
