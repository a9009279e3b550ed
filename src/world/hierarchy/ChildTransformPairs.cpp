#include "world/hierarchy/ChildTransformPairs.h"

#include "core/math/TransformProduct.h"
#include "core/platform/ProcessorFeatures.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/hierarchy/ChildTransformPairsSixteen.h"

#include <immintrin.h>

namespace vur::ziz {

unsigned WidestPairBits() {
    const Engine::Platform::ProcessorFeatures& processor = Engine::Platform::Processor();
#if defined(__x86_64__)
    if (processor.avx512f && processor.avx512vl)
        return 512;
#endif
    return processor.avx ? 256 : 0;
}

namespace {

using Engine::Math::Transform::Flags;
using Engine::Math::Transform::Value;
using Engine::World::TransformValue;
namespace Products = Engine::Math::Transform::Products;

// Chosen once when the program starts, so that the settle loop does not ask the processor's record for every
// pair (a pair asked for before then is refused and settles one part at a time, to the same bits).
const unsigned PairBits = WidestPairBits();

bool HasWidth(unsigned bits) {
    return (bits == 256 || bits == 512) && bits <= PairBits;
}

// What the settle loop may take two at a time: ComputeChildTransform's product with the owner's inverse,
// then with the owner's world transform, neither scaled; and a part without modifiers, whose constraint
// drivers do nothing, so that the order of the two parts' drivers and transforms does not matter.
bool PlainPart(const GameObject& part, const GameObject& owner) {
    return &part != &owner && !IsAttached(part) && part.attachParent != &owner && !part.state.ownTransform &&
           !(part.flagWord & ObjectFlags::Behaviour) && !part.worldTransform.flags.hasScale;
}

// The rows Products::MatrixRows reads of an unscaled transform, the first's in the low half, the second's in
// the high half.
__attribute__((target("avx"), always_inline)) inline void
PairRows(__m256 rows[4], const Value& a, const Flags& fa, const Value& b, const Flags& fb) {
    const float(*sa)[4] = Products::AxisRows(a, fa);
    const float(*sb)[4] = Products::AxisRows(b, fb);
    const __m256 clearW = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
    for (int i = 0; i < 3; ++i)
        rows[i] = _mm256_and_ps(_mm256_set_m128(_mm_loadu_ps(sb[i]), _mm_loadu_ps(sa[i])), clearW);
    rows[3] =
        _mm256_add_ps(_mm256_and_ps(_mm256_set_m128(_mm_loadu_ps(b.m[3]), _mm_loadu_ps(a.m[3])), clearW),
                      _mm256_setr_ps(0, 0, 0, 1, 0, 0, 0, 1));
}

// The rows of one unscaled transform in both halves.
__attribute__((target("avx"), always_inline)) inline void SharedRows(__m256 rows[4], const Value& b,
                                                                     const Flags& fb) {
    PairRows(rows, b, fb, b, fb);
}

// Products::StoreProduct's product for an unscaled pair: row i is the sum over k, in k's order, of a's
// element (i, k) times b's row k. The rows are stored into outA (low halves) and outB (high halves) and kept
// in r; returns which translation components are not 0 (bits 0-2 of the first, 4-6 of the second), as the
// stored rows would say.
__attribute__((target("avx"), always_inline)) inline int StorePair(Value& outA, Value& outB, __m256 r[4],
                                                                   const __m256 a[4], const __m256 b[4]) {
    for (int i = 0; i < 4; ++i) {
        const __m256 s0 = _mm256_permute_ps(a[i], 0x00);
        const __m256 s1 = _mm256_permute_ps(a[i], 0x55);
        const __m256 s2 = _mm256_permute_ps(a[i], 0xAA);
        const __m256 s3 = _mm256_permute_ps(a[i], 0xFF);
        r[i] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(s0, b[0]), _mm256_mul_ps(s1, b[1])),
                                           _mm256_mul_ps(s2, b[2])),
                             _mm256_mul_ps(s3, b[3]));
    }
    for (int i = 0; i < 4; ++i) {
        _mm_storeu_ps(outA.m[i], _mm256_castps256_ps128(r[i]));
        _mm_storeu_ps(outB.m[i], _mm256_extractf128_ps(r[i], 1));
    }
    return _mm256_movemask_ps(_mm256_cmp_ps(r[3], _mm256_setzero_ps(), _CMP_NEQ_UQ));
}

// The flags StoreProduct gives an unscaled product of parts with the given rotation flags.
inline Flags ProductFlags(bool rotated, int translated) {
    Flags result{};
    result.hasRotation = rotated ? 1 : 0;
    result.hasTranslation = (translated & 7) != 0 ? 1 : 0;
    return result;
}

// Every lane of the low half set when low holds, of the high half when high holds.
__attribute__((target("avx"), always_inline)) inline __m256 HalfMask(bool low, bool high) {
    const int l = low ? -1 : 0;
    const int h = high ? -1 : 0;
    return _mm256_castsi256_ps(_mm256_setr_epi32(l, l, l, l, h, h, h, h));
}

// PairRows of the two values the product r was stored into, with flags that say whether each is rotated:
// the rows held in r are those the stored values read back, so nothing is read back from memory.
__attribute__((target("avx"), always_inline)) inline void RowsOfProduct(__m256 rows[4], const __m256 r[4],
                                                                        bool rotatedA, bool rotatedB) {
    const __m256 clearW = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
    const __m256 rotated = HalfMask(rotatedA, rotatedB);
    for (int i = 0; i < 3; ++i) {
        const __m256 identity = _mm256_setr_ps(Products::IdentityRows[i][0], Products::IdentityRows[i][1],
                                               Products::IdentityRows[i][2], 0, Products::IdentityRows[i][0],
                                               Products::IdentityRows[i][1], Products::IdentityRows[i][2], 0);
        rows[i] = _mm256_blendv_ps(identity, _mm256_and_ps(r[i], clearW), rotated);
    }
    rows[3] = _mm256_add_ps(_mm256_and_ps(r[3], clearW), _mm256_setr_ps(0, 0, 0, 1, 0, 0, 0, 1));
}

// Which lanes of the rows are NaNs. Without NaNs in the rows the products read, every NaN they make is the
// processor's default NaN, so the order in which a compiler puts the operands of a sum or a product cannot
// change a bit; with one, which of two NaNs comes out would depend on it.
__attribute__((target("avx"), always_inline)) inline __m256 NaNLanes(const __m256 a[4]) {
    __m256 any = _mm256_setzero_ps();
    for (int i = 0; i < 4; ++i)
        any = _mm256_or_ps(any, _mm256_cmp_ps(a[i], a[i], _CMP_UNORD_Q));
    return any;
}

// The rows of the owner's inverse (rows 0-3) and world transform (rows 4-7), each in both halves, read once
// for all pairs of the owner: usable unless the inverse is scaled or either holds a NaN.
__attribute__((target("avx"))) void LoadOwnerRows(PartOwner& partOwner) {
    const GameObject& owner = partOwner.Object();
    const TransformValue& inverse = partOwner.InverseWorld();
    PartOwner::PairRows& cache = partOwner.PairCache();
    cache.loaded = true;
    cache.usable = false;
    if (inverse.flags.hasScale)
        return;
    __m256 b[4];
    __m256 c[4];
    SharedRows(b, inverse.matrix, inverse.flags);
    SharedRows(c, owner.worldTransform.matrix, owner.worldTransform.flags);
    if (_mm256_movemask_ps(_mm256_or_ps(NaNLanes(b), NaNLanes(c))) != 0)
        return;
    for (int i = 0; i < 4; ++i) {
        _mm256_store_ps(cache.rows[i], b[i]);
        _mm256_store_ps(cache.rows[4 + i], c[i]);
    }
    cache.inverseFlags = inverse.flags;
    cache.ownerFlags = owner.worldTransform.flags;
    cache.usable = true;
}

__attribute__((target("avx"))) bool SettlePair(unsigned bits, PartOwner& partOwner, GameObject& first,
                                               GameObject& second, TransformValue& firstOut,
                                               TransformValue& secondOut) {
    const PartOwner::PairRows& cache = partOwner.PairCache();
    if (!cache.loaded)
        LoadOwnerRows(partOwner);
    if (!cache.usable)
        return false;
#if defined(__x86_64__)
    if (bits == 512)
        return Detail::SettlePairSixteen(cache, first, second, firstOut, secondOut);
#endif
    __m256 a[4];
    PairRows(a, first.worldTransform.matrix, first.worldTransform.flags, second.worldTransform.matrix,
             second.worldTransform.flags);
    if (_mm256_movemask_ps(NaNLanes(a)) != 0)
        return false;
    __m256 b[4];
    __m256 c[4];
    for (int i = 0; i < 4; ++i) {
        b[i] = _mm256_load_ps(cache.rows[i]);
        c[i] = _mm256_load_ps(cache.rows[4 + i]);
    }
    // The child transforms: each part's world transform, then the owner's inverse.
    const bool rotatedA = first.worldTransform.flags.hasRotation || cache.inverseFlags.hasRotation;
    const bool rotatedB = second.worldTransform.flags.hasRotation || cache.inverseFlags.hasRotation;
    __m256 r[4];
    int translated = StorePair(firstOut.matrix, secondOut.matrix, r, a, b);
    firstOut.flags = ProductFlags(rotatedA, translated);
    secondOut.flags = ProductFlags(rotatedB, translated >> 4);
    firstOut.classification = 0;
    secondOut.classification = 0;
    // The world transforms: each child transform, then the owner's world transform.
    RowsOfProduct(a, r, rotatedA, rotatedB);
    const bool ownerRotated = cache.ownerFlags.hasRotation != 0;
    translated = StorePair(first.worldTransform.matrix, second.worldTransform.matrix, r, a, c);
    first.worldTransform.flags = ProductFlags(rotatedA || ownerRotated, translated);
    second.worldTransform.flags = ProductFlags(rotatedB || ownerRotated, translated >> 4);
    return true;
}

} // namespace

bool ComputeChildTransformPair(PartOwner& owner, GameObject& first, GameObject& second,
                               TransformValue& firstOut, TransformValue& secondOut) {
    return ComputeChildTransformPairAt(PairBits, owner, first, second, firstOut, secondOut);
}

bool ComputeChildTransformPairAt(unsigned bits, PartOwner& owner, GameObject& first, GameObject& second,
                                 TransformValue& firstOut, TransformValue& secondOut) {
    GameObject& o = owner.Object();
    if (&first == &second || &firstOut == &secondOut || !HasWidth(bits) || o.bytes.partsFollow ||
        o.worldTransform.flags.hasScale || !PlainPart(first, o) || !PlainPart(second, o) ||
        !SettlePair(bits, owner, first, second, firstOut, secondOut))
        return false;
    const std::uint32_t token = owner.Token();
    for (GameObject* part : {&first, &second}) {
        part->follow.token = token;
        part->follow.transform.matrix = o.worldTransform.matrix;
        part->follow.transform.flags = o.worldTransform.flags;
    }
    return true;
}

} // namespace vur::ziz
