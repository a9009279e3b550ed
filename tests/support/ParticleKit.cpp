/*
 * Sets up particle tests in three ways: scopes that save global engine state and restore it on
 * destruction, builders that fill definitions and spawn contexts, and helpers that put particles
 * and meshes in place. The random state, the pool's block mask, the particle records and the
 * instance-id counter are each guarded by a separate scope, so a test needs one for every global
 * it disturbs. A built definition goes into the loaded graphic objects, is shown on an object's
 * visual, and is then picked up by the runtime. A mesh kit supplies the emission context with
 * geometry.
 */
#include "support/ParticleKit.h"

#include "core/Random.h"
#include "fx/particles/ParticlePool.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <stdexcept>

namespace Karnwick::Testing {

namespace P = Engine::FX::Particles;

// The old state is read in the initialiser, before the body overwrites it. Nested scopes therefore
// unwind correctly, each restoring what it found.
RandomStateScope::RandomStateScope(std::uint32_t seed) : saved_(Engine::Core::RandomState()) {
    Engine::Core::RandomState() = seed;
}

RandomStateScope::~RandomStateScope() {
    Engine::Core::RandomState() = saved_;
}

// Compares before advancing, so equal states give 0 and a match after exactly limit steps still
// counts.
int StepsBetween(std::uint32_t from, std::uint32_t to, int limit) {
    for (int steps = 0; steps <= limit; ++steps) {
        if (from == to)
            return steps;
        from = Engine::Core::AdvanceRandom(from);
    }
    return -1;
}

// Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The draw is bits 16 to 30
// of the new state: from seed 1, x becomes 2745024, and 2745024 >> 16 = 41.
int DrawSequence::Raw() {
    x_ = x_ * 214013u + 2531011u;
    ++taken_;
    return static_cast<int>((x_ >> 16) & 0x7FFF);
}

std::uint32_t SeedForDraw(int raw) {
    // x * 214013 + 2531011 = raw << 16 (mod 2^32); 214013 is odd, so it has an inverse modulo 2^32.
    std::uint32_t inverse = 214013u;
    // Newton's iteration for an inverse modulo a power of two. An odd number is its own inverse
    // modulo 8, so the start has 3 correct low bits, and each pass doubles them: 6, 12, 24, 48.
    // Four passes cover 32 bits, and the fifth leaves the value as it is.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 214013u * inverse;
    // Undoes one step of the generator from the state raw << 16, whose bits 16 to 30 are raw. Many
    // states share that draw; this picks the one with the other bits zero, so the draws that
    // follow are fixed as well.
    return ((static_cast<std::uint32_t>(raw) << 16) - 2531011u) * inverse;
}

// A cleared bit marks a free block. Only the mask is saved: records written while the scope lives
// stay changed unless a ParticleRecordsScope is also held.
ParticlePoolScope::ParticlePoolScope() {
    P::BlockMask& mask = P::ParticlePool::Mask();
    std::copy(std::begin(mask.words), std::end(mask.words), saved_.begin());
    std::fill(std::begin(mask.words), std::end(mask.words), 0u);
}

ParticlePoolScope::~ParticlePoolScope() {
    std::copy(saved_.begin(), saved_.end(), std::begin(P::ParticlePool::Mask().words));
}

// The whole array is copied to the heap, so the scope itself stays small on the test's stack.
ParticleRecordsScope::ParticleRecordsScope()
    : saved_(std::make_unique<P::ParticleArray>(P::ParticlePool::Particles())) {}

ParticleRecordsScope::~ParticleRecordsScope() {
    P::ParticlePool::Particles() = *saved_;
}

InstanceIdScope::InstanceIdScope(std::uint32_t next) : saved_(P::InstanceIdCounter()) {
    P::InstanceIdCounter() = next;
}

InstanceIdScope::~InstanceIdScope() {
    P::InstanceIdCounter() = saved_;
}

DefinitionBuilder::DefinitionBuilder(std::uint32_t particlesPerInstance)
    : definition_(std::make_unique<P::Definition>()) {
    definition_->capacity = particlesPerInstance;
}

DefinitionBuilder& DefinitionBuilder::Flags(std::uint32_t primary, std::uint32_t extended) {
    definition_->flagsA = primary;
    definition_->flagsB = extended;
    return *this;
}

// Only turns flags on; those not listed keep their present value.
DefinitionBuilder& DefinitionBuilder::FlagBytes(std::initializer_list<P::FlagByte> on) {
    for (P::FlagByte flag : on)
        definition_->SetFlag(flag, true);
    return *this;
}

DefinitionBuilder& DefinitionBuilder::Rate(float perSecond) {
    definition_->baseRate = definition_->effectiveRate = perSecond;
    return *this;
}

DefinitionBuilder& DefinitionBuilder::InstanceLimit(std::uint32_t limit) {
    definition_->instanceLimit = limit;
    return *this;
}

// The maximum colours go to the definition's extensions, the minimum ones to its colours. The
// context's decoded flags are not carried over, so set them through Flags or FlagBytes.
DefinitionBuilder& DefinitionBuilder::Spawn(const P::SpawnContext& spawn) {
    definition_->shape = spawn.shape;
    definition_->timing = spawn.timing;
    definition_->motion = spawn.motion;
    for (int i = 0; i < 4; ++i) {
        definition_->colours[i] = spawn.colors.minimum[i];
        definition_->extensions[i] = spawn.colors.maximum[i];
    }
    return *this;
}

// Ownership moves to the loaded list, which leaves the builder empty: call Build once and last.
// The reference is good for as long as the list keeps the entry.
P::Definition& DefinitionBuilder::Build() {
    auto& list = Engine::Resource::GraphicObjects().loadedParticles;
    return static_cast<P::Definition&>(*list.emplace_back(std::move(definition_)));
}

void SpawnLiveParticles(P::Runtime& runtime, std::uint32_t live,
                        const std::function<void(std::uint32_t, P::Particle&)>& place) {
    // Drops the instances after the first but never grows the list, since growing would add a null
    // entry; an empty list gets a real instance below.
    runtime.instances.resize(std::min<std::size_t>(runtime.instances.size(), 1));
    if (runtime.instances.empty())
        runtime.instances.push_back(P::NewInstance());
    P::SlotRange& first = runtime.instances.front()->slots;
    first.Release();
    const std::uint32_t own = std::min<std::uint32_t>(live, P::PoolSize);
    // With live = 0, or when the pool cannot supply the range, the function ends with one instance
    // and no particles. The first range was released beforehand, so its own old blocks can be
    // reused.
    if (own == 0 || !P::ParticlePool::AllocateRange(first, own, false, false))
        return;
    for (std::uint32_t i = 0; i < own; ++i) {
        P::Particle& p = *P::Emitter::SpawnParticle(first);
        place(i, p);
    }
    if (live <= own)
        return;
    // The surplus reuses records already placed, so place is not called for it. With live =
    // PoolSize + 10, this range holds 10 and begins again at the first one's block. Live must not
    // exceed twice PoolSize, or the range would reach past those records.
    std::unique_ptr<P::Instance> alias = P::NewInstance();
    alias->slots.firstBlock = first.firstBlock;
    alias->slots.capacity = live - own;
    alias->slots.count = static_cast<std::uint16_t>(live - own);
    alias->slots.allocated = 1;
    alias->slots.blockCount = 0;
    runtime.instances.push_back(std::move(alias));
}

// The visual stores only the definition's address, so the definition must outlive its use there.
// An existing visual is kept and just pointed at the new definition.
vur::ziz::GameObject& ShowParticles(vur::ziz::GameObject& object, P::Definition& definition) {
    if (!object.visual)
        object.visual = Engine::World::Objects::NewObjectVisual();
    object.flagWord |= vur::ziz::ObjectFlags::Visual;
    object.visual->graphicTree = &definition;
    return object;
}

vur::ziz::GameObject& RunParticles(vur::ziz::GameObject& object, P::Definition& definition) {
    ShowParticles(object, definition);
    // SyncRuntime is given only the object, so the visual must already show the definition.
    P::SyncRuntime(&object);
    return object;
}

// The game must be stored before Flags runs, because decoding reads firstGame. Calling Flags(0)
// here gives a builder without flags properly decoded ones too.
SpawnContextBuilder::SpawnContextBuilder(int game) {
    context_.firstGame = game == 0;
    Flags(0);
}

SpawnContextBuilder& SpawnContextBuilder::Shape(int kind, float a, float b, float c) {
    context_.shape.kind = kind;
    context_.shape.extentA = a;
    context_.shape.extentB = b;
    context_.shape.extentC = c;
    return *this;
}

SpawnContextBuilder& SpawnContextBuilder::Offset(float x, float y, float z) {
    context_.shape.offset = {x, y, z};
    return *this;
}

SpawnContextBuilder& SpawnContextBuilder::Speed(int mode, float minimum, float maximum, float angleA,
                                                float angleB) {
    context_.shape.velocityMode = mode;
    context_.shape.speedMin = minimum;
    context_.shape.speedMax = maximum;
    context_.shape.angleA = angleA;
    context_.shape.angleB = angleB;
    return *this;
}

SpawnContextBuilder& SpawnContextBuilder::Sizes(float sizeMin, float sizeMax, float radiusMin,
                                                float radiusMax) {
    context_.shape.sizeMin = sizeMin;
    context_.shape.sizeMax = sizeMax;
    context_.shape.radiusMin = radiusMin;
    context_.shape.radiusMax = radiusMax;
    return *this;
}

SpawnContextBuilder& SpawnContextBuilder::EmitterVelocityScale(float scale) {
    context_.shape.emitterVelocityScale = scale;
    return *this;
}

// The values are assigned by position, so their order matters: {0, 0, 1, 2, 0, 0} is no fade and a
// life of 1 to 2.
SpawnContextBuilder& SpawnContextBuilder::Timing(const std::array<float, 6>& t) {
    context_.timing = {t[0], t[1], t[2], t[3], t[4], t[5]};
    return *this;
}

SpawnContextBuilder& SpawnContextBuilder::Rotation(int which, float angleMin, float angleMax, float spinMin,
                                                   float spinMax) {
    // Only three rotation ranges exist; another index would write outside the array.
    if (which < 0 || which > 2)
        throw std::out_of_range("rotation range 0 to 2");
    context_.motion.rotations[which] = {angleMin, angleMax, spinMin, spinMax};
    return *this;
}

SpawnContextBuilder& SpawnContextBuilder::Colors(const std::array<std::uint32_t, 4>& minimum,
                                                 const std::array<std::uint32_t, 4>& maximum) {
    std::copy(minimum.begin(), minimum.end(), context_.colors.minimum);
    std::copy(maximum.begin(), maximum.end(), context_.colors.maximum);
    return *this;
}

// Each call decodes all three flag sets afresh from the words given, so a second call replaces the
// first. Pass every wanted bit together; the two source bytes affect only the spawn flags.
SpawnContextBuilder& SpawnContextBuilder::Flags(std::uint32_t primary, std::uint32_t extended,
                                                bool followSource, bool ownedSource) {
    const P::FlagWords words{primary, extended, context_.firstGame};
    context_.flags = P::DecodeSpawnFlags(words, followSource, ownedSource);
    context_.stepFlags = P::DecodeStepFlags(words);
    context_.colorFlags = P::DecodeColorFlags(words);
    return *this;
}

// Flattens vectors to x, y, z floats, so 4 vertices make 12 floats while vertexCount stays 4.
// Normals and indices are taken without checks and must match the vertices.
MeshKit::MeshKit(std::vector<Vec3> vertices, std::vector<Vec3> normals, std::vector<std::uint16_t> indices,
                 std::vector<Part> parts)
    : mesh_(std::make_unique<Engine::Resource::MeshRecord>()) {
    mesh_->vertexCount = static_cast<std::int32_t>(vertices.size());
    for (const Vec3& v : vertices)
        mesh_->positions.insert(mesh_->positions.end(), {v.x, v.y, v.z});
    for (const Vec3& n : normals)
        mesh_->normals.insert(mesh_->normals.end(), {n.x, n.y, n.z});
    mesh_->positionIndices = std::move(indices);
    // The element takes the material first, unlike Part, where it comes last.
    for (const Part& part : parts)
        mesh_->elements.push_back({part.material, part.firstIndex, part.indexCount});
    positions_ = mesh_->positions;
}

MeshKit MeshKit::Quad(float half) {
    return MeshKit({{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}},
                   std::vector<Vec3>(4, Vec3{0, 0, 1}), {0, 1, 2, 0, 2, 3}, {{0, 6}});
}

MeshKit& MeshKit::SetValues(std::vector<std::uint32_t> values) {
    mesh_->colours = std::move(values);
    return *this;
}

// Vertices run row by row, columns + 1 to a row. For 2 x 1 squares the stride is 3, and the second
// square has a = 1, b = 2, d = 4, c = 5. Indices are 16-bit, so (columns + 1) x (rows + 1) may not
// exceed 65536.
MeshKit MeshKit::Grid(int columns, int rows, float side) {
    std::vector<Vec3> vertices;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            vertices.push_back({static_cast<float>(x) * side, static_cast<float>(y) * side, 0.0f});
    std::vector<std::uint16_t> indices;
    const int stride = columns + 1;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const auto a = static_cast<std::uint16_t>(y * stride + x);
            const auto b = static_cast<std::uint16_t>(a + 1);
            const auto d = static_cast<std::uint16_t>(a + stride);
            const auto c = static_cast<std::uint16_t>(d + 1);
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
    // Both sizes are read before the call, since its arguments may be evaluated in any order and
    // the vectors are moved from there.
    const auto count = static_cast<std::uint32_t>(indices.size());
    const std::size_t n = vertices.size();
    return MeshKit(std::move(vertices), std::vector<Vec3>(n, Vec3{0, 0, 1}), std::move(indices), {{0, count}});
}

// Replaces just the emission positions; the mesh record keeps its own. Give one position per mesh
// vertex, as the index list still applies.
void MeshKit::SetSkinned(const std::vector<Vec3>& positions) {
    positions_.clear();
    for (const Vec3& v : positions)
        positions_.insert(positions_.end(), {v.x, v.y, v.z});
}

// The context points at the object and at the kit's mesh, so both must outlive it.
P::EmissionContext MeshKit::ContextFor(vur::ziz::GameObject& source) {
    P::EmissionContext context;
    context.source = &source;
    context.mesh = mesh_.get();
    context.positions = positions_;
    return context;
}

} // namespace Karnwick::Testing
