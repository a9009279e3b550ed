#include "render/nodes/SpriteSheetQuads.h"

#include "core/math/FastTrig.h"
#include "fx/Colors.h"
#include "fx/particles/Particle.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/StepOperations.h"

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

// The size factor of a particle by its fade mode.
float SpriteFade(const Particles::Particle& p, const SpriteSheetEffect& e) {
    const float life = p.phaseTimeLeft * p.phaseRate;
    const std::uint32_t second = e.flags.primary;
    if (p.phase == 0)
        return Bit(second, 9) ? 1.0f - life : 1.0f;
    if (p.phase == 2) {
        if (Bit(second, 4))
            return life;
        if (Bit(second, 5))
            return (1.0f - life) * e.fadeFactor + 1.0f;
    }
    return 1.0f;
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
    buffer.quads.clear();
    buffer.batchEnds.clear();
    BuildSpriteSheetUvTable(effect.columns, effect.rows, buffer.uvTable);
    const Particles::FlagWords& w = effect.flags;
    const bool stretch = w.Extended(SpriteFlags::Stretch);
    const bool align = w.Extended(SpriteFlags::Align);
    const bool mix = w.Extended(SpriteFlags::MixColour);
    const bool add = w.Extended(SpriteFlags::AddColour) && addColour != 0;
    const bool rotateUvs = w.Extended(SpriteFlags::RotateUvs);
    const Particles::ColorFlags colourFlags = Particles::DecodeColorFlags(w);
    const unsigned frames = static_cast<unsigned>(effect.columns) * effect.rows;
    const Math::Vec3 right{cameraAxes[0][0], cameraAxes[0][1], cameraAxes[0][2]};
    const Math::Vec3 up{cameraAxes[1][0], cameraAxes[1][1], cameraAxes[1][2]};
    const Particles::Particle* pool = Particles::ParticlePool::Particles().records;
    const PackedAngleTable& angles = PackedAngles();
    // The first UV index of each frame byte.
    std::uint16_t frameBase[256];
    for (unsigned f = 0; f < 256; ++f)
        frameBase[f] = frames < 2 ? 0 : static_cast<std::uint16_t>(f % frames * 4);
    std::uint64_t lastEnd = 0;

    for (const SpriteSheetSystem& system : systems) {
        if (!system.active)
            continue;
        const std::size_t first = static_cast<std::size_t>(system.firstBlock) * Particles::BlockSize;
        const std::size_t count =
            first < Particles::PoolSize ? std::min<std::size_t>(system.count, Particles::PoolSize - first) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            const Particles::Particle& p = pool[first + i];
            if (buffer.quads.size() - lastEnd == SpriteBatchQuads) {
                lastEnd = buffer.quads.size();
                buffer.batchEnds.push_back(lastEnd);
            }
            Math::Vec3 r = system.axes[0];
            Math::Vec3 u = system.axes[1];
            float sx = p.drawSize;
            float sy = p.radius;
            float s = 0.0f;
            float c = 1.0f;
            if (p.held) {
                QuaternionAxes(p.orientation, r, u);
            } else {
                const float f = SpriteFade(p, effect);
                float vx = 0.0f, vy = 0.0f;
                if (stretch || align) {
                    vx = Math::Dot(p.velocity, right);
                    vy = Math::Dot(p.velocity, up);
                }
                sx *= f;
                sy *= f;
                if (stretch) {
                    sx *= std::fabs(vx) * effect.stretchX + 1.0f;
                    sy *= std::fabs(vy) * effect.stretchY + 1.0f;
                }
                if (align) {
                    const float length = std::sqrt(vx * vx + vy * vy);
                    if (length > 0.0f) {
                        s = vx / length;
                        c = -vy / length;
                    } else {
                        s = 0.0f;
                        c = 1.0f;
                    }
                } else {
                    s = angles.sine[p.rotation >> 22];
                    c = angles.cosine[p.rotation >> 22];
                }
            }
            ParticleQuad& q = buffer.quads.emplace_back();
            q.center[0] = p.position.x;
            q.center[1] = p.position.y;
            q.center[2] = p.position.z;
            SetAxis(q.right, r, sx * c, u, sy * s);
            SetAxis(q.up, u, sy * c, r, -sx * s);

            std::uint32_t colour = Particles::ColorOverLife(p, effect.colours, colourFlags, system.ownColours,
                                                            colourFlag);
            if (mix)
                colour = (BlendColor(colour, mixColour, 0.5f) & 0x00FFFFFFu) | (colour & 0xFF000000u);
            if (add)
                colour = AddColourSaturated(colour, addColour);
            q.color = colour;

            std::uint16_t uv[4];
            const std::uint16_t base = frameBase[p.spriteFrame];
            switch (p.variant) {
            case 1: uv[0] = 3, uv[1] = 2, uv[2] = 1, uv[3] = 0; break;
            case 2: uv[0] = 1, uv[1] = 0, uv[2] = 3, uv[3] = 2; break;
            case 3: uv[0] = 2, uv[1] = 3, uv[2] = 0, uv[3] = 1; break;
            default:
                if (rotateUvs)
                    uv[0] = base + 3, uv[1] = base, uv[2] = base + 1, uv[3] = base + 2;
                else
                    uv[0] = base, uv[1] = base + 1, uv[2] = base + 2, uv[3] = base + 3;
            }
            q.firstUvIndices = uv[0] | static_cast<std::uint32_t>(uv[1]) << 16;
            q.lastUvIndices = uv[2] | static_cast<std::uint32_t>(uv[3]) << 16;
            for (int k = 0; k < 4; ++k) {
                q.uvs[k][0] = buffer.uvTable[2u * uv[k]];
                q.uvs[k][1] = buffer.uvTable[2u * uv[k] + 1];
            }
        }
    }
    if (!buffer.quads.empty())
        buffer.batchEnds.push_back(buffer.quads.size());
}

void ExpandSpriteSheetQuads(const ParticleQuadBuffer& buffer, std::size_t batch, vur::ziz::NodeGeometry& mesh) {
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
        const std::uint16_t uv[4] = {static_cast<std::uint16_t>(q.firstUvIndices),
                                     static_cast<std::uint16_t>(q.firstUvIndices >> 16),
                                     static_cast<std::uint16_t>(q.lastUvIndices),
                                     static_cast<std::uint16_t>(q.lastUvIndices >> 16)};
        std::uint16_t* indices = mesh.indices.data() + 6 * k;
        std::uint16_t* uvIndices = mesh.uvIndices.data() + 6 * k;
        for (int t = 0; t < 6; ++t) {
            indices[t] = static_cast<std::uint16_t>(4 * k + Corners[t]);
            uvIndices[t] = uv[Corners[t]];
        }
    }
}

} // namespace Engine::FX
