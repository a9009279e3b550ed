#include "render/nodes/SpriteSheetQuads.h"

#include "render/nodes/SpriteSheetColourTable.h"

#include "core/PrefetchLines.h"
#include "core/math/FastTrig.h"
#include "fx/particles/Particle.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/StepOperations.h"

#include <algorithm>
#include <cmath>

namespace Engine::FX {

namespace {

constexpr float AngleStep = 0.0061359233f; // 2 pi / 1024

// Sine and cosine of the 1024 packed angles, through Math::SinCos once for all.
struct PackedAngleTable {
    float sine[1024];
    float cosine[1024];
    PackedAngleTable() {
        for (int i = 0; i < 1024; ++i)
            Math::SinCos(sine[i], cosine[i], static_cast<float>(i) * AngleStep);
    }
};

const PackedAngleTable& PackedAngles() {
    static const PackedAngleTable table;
    return table;
}

bool Bit(std::uint32_t word, int bit) {
    return (word >> bit) & 1u;
}

// The size factor of a particle by its phase and the fade flags: 1, its life left, 1 minus that, or a
// growth by the fade factor. SpriteFadeModes picks one per phase byte once, so that a particle's factor
// is a table look-up instead of branches on its phase (which vary from particle to particle).
enum SpriteFadeMode : std::uint8_t { FadeNone, FadeLife, FadeShrink, FadeGrow };

void SpriteFadeModes(const SpriteSheetEffect& e, std::uint8_t (&modes)[256]) {
    const std::uint32_t second = e.flags.primary;
    for (std::uint8_t& mode : modes)
        mode = FadeNone;
    modes[0] = Bit(second, 9) ? FadeShrink : FadeNone;
    modes[2] = Bit(second, 4) ? FadeLife : Bit(second, 5) ? FadeGrow : FadeNone;
}

float SpriteFade(const Particles::Particle& p, float fadeFactor, const std::uint8_t (&modes)[256]) {
    const float life = p.phaseTimeLeft * p.phaseRate;
    const float factors[4] = {1.0f, life, 1.0f - life, (1.0f - life) * fadeFactor + 1.0f};
    return factors[modes[p.phase]];
}

void QuaternionAxes(const float (&q)[4], Math::Vec3& r, Math::Vec3& u) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    r = {1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w};
    u = {2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w};
}

void SetAxis(float (&out)[3], const Math::Vec3& a, float fa, const Math::Vec3& b, float fb) {
    out[0] = a.x * fa + b.x * fb;
    out[1] = a.y * fa + b.y * fb;
    out[2] = a.z * fa + b.z * fb;
}

// BlendColor(colour, mix, 0.5f) with mixHalf = (mix >> 1) & 0x7F7F7F7F: at one half only the first
// halving step (bit 7 of the factor) takes mix's bytes, the six after it take colour's. No byte carries
// into the next (each byte sums to at most 254), so the sum is BlendColor's byte for byte.
std::uint32_t HalfwayBlend(std::uint32_t colour, std::uint32_t mixHalf) {
    std::uint32_t sum = mixHalf;
    for (int shift = 2; shift <= 7; ++shift)
        sum += (colour >> shift) & ((0xFFu >> shift) * 0x01010101u);
    return sum;
}

// What every quad of one build reads, decoded once.
struct SheetQuadSettings {
    const SpriteSheetEffect& effect;
    const PackedAngleTable& angles;
    const float* uvTable;
    Particles::ColorFlags colourFlags;
    Math::Vec3 right;
    Math::Vec3 up;
    std::uint32_t addColour;
    std::uint32_t mixHalf;
    bool colourFlag;
    bool stretch;
    bool align;
    bool mix;
    bool add;
    bool rotateUvs;
    std::uint16_t frameBase[256]; // the first UV index of each frame byte
    std::uint8_t fadeModes[256];  // the size fade of each phase byte

    SheetQuadSettings(const SpriteSheetEffect& e, const float (&cameraAxes)[2][3], std::uint32_t addColourIn,
                      std::uint32_t mixColour, bool colourFlagIn, const std::vector<float>& table)
        : effect(e), angles(PackedAngles()), uvTable(table.data()),
          colourFlags(Particles::DecodeColorFlags(e.flags)),
          right{cameraAxes[0][0], cameraAxes[0][1], cameraAxes[0][2]},
          up{cameraAxes[1][0], cameraAxes[1][1], cameraAxes[1][2]}, addColour(addColourIn),
          mixHalf((mixColour >> 1) & 0x7F7F7F7Fu), colourFlag(colourFlagIn),
          stretch(e.flags.Extended(SpriteFlags::Stretch)), align(e.flags.Extended(SpriteFlags::Align)),
          mix(e.flags.Extended(SpriteFlags::MixColour)),
          add(e.flags.Extended(SpriteFlags::AddColour) && addColourIn != 0),
          rotateUvs(e.flags.Extended(SpriteFlags::RotateUvs)) {
        const unsigned frames = static_cast<unsigned>(e.columns) * e.rows;
        for (unsigned f = 0; f < 256; ++f)
            frameBase[f] = frames < 2 ? 0 : static_cast<std::uint16_t>(f % frames * 4);
        SpriteFadeModes(e, fadeModes);
    }
};

// The number of the system's live particles that lie inside the pool; 0 for an inactive system.
std::size_t LiveCount(const SpriteSheetSystem& system) {
    const std::size_t first = static_cast<std::size_t>(system.firstBlock) * Particles::BlockSize;
    if (!system.active || first >= Particles::PoolSize)
        return 0;
    return std::min<std::size_t>(system.count, Particles::PoolSize - first);
}

std::size_t LiveQuadCount(std::span<const SpriteSheetSystem> systems) {
    std::size_t total = 0;
    for (const SpriteSheetSystem& system : systems)
        total += LiveCount(system);
    return total;
}

// One past each batch's last quad: every full batch of SpriteBatchQuads, then the total.
void SetBatchEnds(std::size_t total, std::vector<std::uint64_t>& ends) {
    ends.clear();
    for (std::size_t end = SpriteBatchQuads; end < total; end += SpriteBatchQuads)
        ends.push_back(end);
    if (total != 0)
        ends.push_back(total);
}

// The quad's right and up: the held particle's own orientation, else the system's axes scaled by size,
// fade and stretch and turned by the packed angle or towards the velocity on screen.
void SetQuadAxes(const Particles::Particle& p, const SpriteSheetSystem& system, const SheetQuadSettings& k,
                 ParticleQuad& q) {
    Math::Vec3 r = system.axes[0];
    Math::Vec3 u = system.axes[1];
    float sx = p.drawSize;
    float sy = p.radius;
    float s = 0.0f;
    float c = 1.0f;
    if (p.held) {
        QuaternionAxes(p.orientation, r, u);
    } else {
        const float f = SpriteFade(p, k.effect.fadeFactor, k.fadeModes);
        float vx = 0.0f, vy = 0.0f;
        if (k.stretch || k.align) {
            vx = Math::Dot(p.velocity, k.right);
            vy = Math::Dot(p.velocity, k.up);
        }
        sx *= f;
        sy *= f;
        if (k.stretch) {
            sx *= std::fabs(vx) * k.effect.stretchX + 1.0f;
            sy *= std::fabs(vy) * k.effect.stretchY + 1.0f;
        }
        if (k.align) {
            const float length = std::sqrt(vx * vx + vy * vy);
            if (length > 0.0f) {
                s = vx / length;
                c = -vy / length;
            }
        } else {
            s = k.angles.sine[p.rotation >> 22];
            c = k.angles.cosine[p.rotation >> 22];
        }
    }
    SetAxis(q.right, r, sx * c, u, sy * s);
    SetAxis(q.up, u, sy * c, r, -sx * s);
}

std::uint32_t QuadColour(const Particles::Particle& p, const std::uint32_t* own, const SheetQuadSettings& k) {
    std::uint32_t colour = Particles::ColorOverLife(p, k.effect.colours, k.colourFlags, own, k.colourFlag);
    if (k.mix)
        colour = (HalfwayBlend(colour, k.mixHalf) & 0x00FFFFFFu) | (colour & 0xFF000000u);
    if (k.add)
        colour = AddColourSaturated(colour, k.addColour);
    return colour;
}

void SetQuadUvs(const Particles::Particle& p, const SheetQuadSettings& k, ParticleQuad& q) {
    std::uint16_t uv[4];
    const std::uint16_t base = k.frameBase[p.spriteFrame];
    switch (p.variant) {
    case 1: uv[0] = 3, uv[1] = 2, uv[2] = 1, uv[3] = 0; break;
    case 2: uv[0] = 1, uv[1] = 0, uv[2] = 3, uv[3] = 2; break;
    case 3: uv[0] = 2, uv[1] = 3, uv[2] = 0, uv[3] = 1; break;
    default:
        if (k.rotateUvs)
            uv[0] = base + 3, uv[1] = base, uv[2] = base + 1, uv[3] = base + 2;
        else
            uv[0] = base, uv[1] = base + 1, uv[2] = base + 2, uv[3] = base + 3;
    }
    q.firstUvIndices = uv[0] | static_cast<std::uint32_t>(uv[1]) << 16;
    q.lastUvIndices = uv[2] | static_cast<std::uint32_t>(uv[3]) << 16;
    for (int corner = 0; corner < 4; ++corner) {
        q.uvs[corner][0] = k.uvTable[2u * uv[corner]];
        q.uvs[corner][1] = k.uvTable[2u * uv[corner] + 1];
    }
}

// The quad is put together in a local and stored whole: every one of its 80 bytes is written once.
void WriteSheetQuad(const Particles::Particle& p, std::uint32_t colour, const SpriteSheetSystem& system,
                    const SheetQuadSettings& k, ParticleQuad& out) {
    ParticleQuad q;
    q.color = colour;
    q.center[0] = p.position.x;
    q.center[1] = p.position.y;
    q.center[2] = p.position.z;
    SetQuadAxes(p, system, k, q);
    SetQuadUvs(p, k, q);
    out = q;
}

// A particle record spans three or four cache lines and the loop reads nearly all of them; with its
// arithmetic cut down the loop waits on those reads, so it asks for a record a few places ahead while it
// works on one. A hint never faults and changes nothing.
constexpr std::size_t RecordsAhead = 8;

[[gnu::always_inline]] inline void PrefetchRecord(const Particles::Particle& record) {
    Core::PrefetchLinesToRead(&record, &record + 1);
}

// The colour table of the last large system, filled again only for a system of another colour set (the
// effect's colours, or other own colours).
class SheetColourTables {
public:
    const SheetColourTable& For(const SpriteSheetSystem& system, const SheetQuadSettings& k) {
        const bool own = system.ownColours != nullptr;
        std::uint32_t colours[4] = {};
        if (own)
            std::copy_n(system.ownColours, 4, colours);
        if (!filled_ || own != own_ || !std::equal(colours, colours + 4, colours_)) {
            table_.Fill([&](const Particles::Particle& p) { return QuadColour(p, system.ownColours, k); },
                        k.colourFlags.fadeOutFromFirst != 0);
            filled_ = true;
            own_ = own;
            std::copy_n(colours, 4, colours_);
        }
        return table_;
    }

private:
    SheetColourTable table_;
    std::uint32_t colours_[4] = {};
    bool own_ = false;
    bool filled_ = false;
};

} // namespace

std::uint32_t AddColourSaturated(std::uint32_t colour, std::uint32_t addColour) {
    const std::uint32_t t = ((addColour >> 1) & 0x7F7F7Fu) + ((colour >> 1) & 0x7F7F7F7Fu);
    std::uint32_t m = t & 0x80808080u;
    m |= m >> 1;
    m |= m >> 2;
    return (m >> 4) | (t * 2u) | m;
}

void BuildSpriteSheetUvTable(std::uint8_t columns, std::uint8_t rows, std::vector<float>& table) {
    table.clear();
    const unsigned frames = static_cast<unsigned>(columns) * rows;
    if (frames < 2) {
        table.insert(table.end(), {0, 1, 0, 0, 1, 0, 1, 1});
        return;
    }
    table.reserve(8u * frames);
    for (unsigned i = 0; i < rows; ++i)
        for (unsigned j = 0; j < columns; ++j) {
            const float vTop = 1.0f - static_cast<float>(i) / rows;
            const float vBottom = vTop - 1.0f / rows;
            const float uLeft = static_cast<float>(j) / columns;
            const float uRight = uLeft + 1.0f / columns;
            table.insert(table.end(), {uLeft, vTop, uLeft, vBottom, uRight, vBottom, uRight, vTop});
        }
}

void BuildSpriteSheetQuads(const SpriteSheetEffect& effect, std::span<const SpriteSheetSystem> systems,
                           const float (&cameraAxes)[2][3], std::uint32_t addColour, std::uint32_t mixColour,
                           bool colourFlag, ParticleQuadBuffer& buffer) {
    BuildSpriteSheetUvTable(effect.columns, effect.rows, buffer.uvTable);
    const SheetQuadSettings settings(effect, cameraAxes, addColour, mixColour, colourFlag, buffer.uvTable);
    const Particles::Particle* pool = Particles::ParticlePool::Particles().records;
    // Every element is overwritten below, so a resize to last frame's count touches no memory; only a
    // larger count initialises (and may allocate) the elements it adds.
    buffer.quads.resize(LiveQuadCount(systems));
    ParticleQuad* out = buffer.quads.data();
    SheetColourTables colourTables;
    for (const SpriteSheetSystem& system : systems) {
        const std::size_t count = LiveCount(system);
        const Particles::Particle* first = pool + static_cast<std::size_t>(system.firstBlock) * Particles::BlockSize;
        // Per-particle own colours vary from particle to particle: no table for them.
        const SheetColourTable* table = nullptr;
        if (count >= SpriteColourTableQuads && !system.particleColours)
            table = &colourTables.For(system, settings);
        for (std::size_t i = 0; i < count; ++i) {
            const Particles::Particle& p = first[i];
            if (i + RecordsAhead < count)
                PrefetchRecord(first[i + RecordsAhead]);
            std::uint32_t colour;
            if (!table || !table->Find(p, colour))
                colour = QuadColour(p, system.particleColours ? system.particleColours[i].colors : system.ownColours,
                                    settings);
            WriteSheetQuad(p, colour, system, settings, *out++);
        }
    }
    SetBatchEnds(buffer.quads.size(), buffer.batchEnds);
}

void ExpandSpriteSheetQuads(const ParticleQuadBuffer& buffer, std::size_t batch,
                            vur::ziz::NodeGeometry& mesh) {
    vur::ziz::NodeGeometry::Clear(mesh);
    mesh.uvs.assign(buffer.uvTable.begin(), buffer.uvTable.end());
    if (batch >= buffer.batchEnds.size())
        return;
    const std::size_t begin = batch == 0 ? 0 : buffer.batchEnds[batch - 1];
    const std::size_t end = std::min<std::size_t>(buffer.batchEnds[batch], buffer.quads.size());
    if (begin >= end)
        return;
    const std::size_t n = end - begin;
    mesh.positions.resize(12 * n);
    mesh.colours.resize(4 * n);
    mesh.indices.resize(6 * n);
    mesh.uvIndices.resize(6 * n);
    static constexpr float Signs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    static constexpr std::uint16_t Corners[6] = {0, 1, 2, 2, 3, 0};
    float* pos = mesh.positions.data();
    for (std::size_t k = 0; k < n; ++k) {
        const ParticleQuad& q = buffer.quads[begin + k];
        for (int corner = 0; corner < 4; ++corner)
            for (int a = 0; a < 3; ++a)
                *pos++ = q.center[a] + Signs[corner][0] * q.right[a] + Signs[corner][1] * q.up[a];
        std::uint32_t* colours = mesh.colours.data() + 4 * k;
        colours[0] = colours[1] = colours[2] = colours[3] = q.color;
        const std::uint16_t uv[4] = {
            static_cast<std::uint16_t>(q.firstUvIndices), static_cast<std::uint16_t>(q.firstUvIndices >> 16),
            static_cast<std::uint16_t>(q.lastUvIndices), static_cast<std::uint16_t>(q.lastUvIndices >> 16)};
        std::uint16_t* indices = mesh.indices.data() + 6 * k;
        std::uint16_t* uvIndices = mesh.uvIndices.data() + 6 * k;
        for (int t = 0; t < 6; ++t) {
            indices[t] = static_cast<std::uint16_t>(4 * k + Corners[t]);
            uvIndices[t] = uv[Corners[t]];
        }
    }
}

} // namespace Engine::FX
