#include "world/hierarchy/ChildTransformPairs.h"

#include "core/math/TransformProduct.h"
#include "world/hierarchy/AttachedFlag.h"

#include <immintrin.h>

namespace vur::ziz {
namespace {

using Engine::Math::Transform::Flags;
using Engine::Math::Transform::Value;
using Engine::World::TransformValue;
namespace Products = Engine::Math::Transform::Products;

bool HasPairVectors() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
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

// Products::StoreProduct's product and flags for an unscaled pair: row i is the sum over k, in k's order, of
// a's element (i, k) times b's row k.
__attribute__((target("avx"), always_inline)) inline void StorePair(Value& outA, Flags& flagsA, Value& outB,
                                                                    Flags& flagsB, const __m256 a[4],
                                                                    const Flags& fa, const Flags& fb,
                                                                    const __m256 b[4], const Flags& fShared) {
    __m256 r[4];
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
    const auto translated = [](const float* t) { return t[0] != 0.0f || t[1] != 0.0f || t[2] != 0.0f; };
    Flags resultA{};
    resultA.hasRotation = (fa.hasRotation || fShared.hasRotation) ? 1 : 0;
    resultA.hasTranslation = translated(outA.m[3]) ? 1 : 0;
    Flags resultB{};
    resultB.hasRotation = (fb.hasRotation || fShared.hasRotation) ? 1 : 0;
    resultB.hasTranslation = translated(outB.m[3]) ? 1 : 0;
    flagsA = resultA;
    flagsB = resultB;
}

// Whether any lane of the rows is a NaN. Without NaNs in the rows the products read, every NaN they make is
// the processor's default NaN, so the order in which a compiler puts the operands of a sum or a product
// cannot change a bit; with one, which of two NaNs comes out would depend on it.
__attribute__((target("avx"), always_inline)) inline bool HasNaN(const __m256 a[4], const __m256 b[4],
                                                                 const __m256 c[4]) {
    __m256 any = _mm256_setzero_ps();
    for (int i = 0; i < 4; ++i)
        any = _mm256_or_ps(any, _mm256_or_ps(_mm256_cmp_ps(a[i], a[i], _CMP_UNORD_Q),
                                             _mm256_or_ps(_mm256_cmp_ps(b[i], b[i], _CMP_UNORD_Q),
                                                          _mm256_cmp_ps(c[i], c[i], _CMP_UNORD_Q))));
    return _mm256_movemask_ps(any) != 0;
}

__attribute__((target("avx"))) bool SettlePair(PartOwner& partOwner, GameObject& first, GameObject& second,
                                               TransformValue& firstOut, TransformValue& secondOut) {
    const GameObject& owner = partOwner.Object();
    const TransformValue& inverse = partOwner.InverseWorld();
    if (inverse.flags.hasScale)
        return false;
    __m256 a[4];
    __m256 b[4];
    __m256 c[4];
    PairRows(a, first.worldTransform.matrix, first.worldTransform.flags, second.worldTransform.matrix,
             second.worldTransform.flags);
    SharedRows(b, inverse.matrix, inverse.flags);
    SharedRows(c, owner.worldTransform.matrix, owner.worldTransform.flags);
    if (HasNaN(a, b, c))
        return false;
    // The child transforms: each part's world transform, then the owner's inverse.
    StorePair(firstOut.matrix, firstOut.flags, secondOut.matrix, secondOut.flags, a,
              first.worldTransform.flags, second.worldTransform.flags, b, inverse.flags);
    firstOut.classification = 0;
    secondOut.classification = 0;
    // The world transforms: each child transform, then the owner's world transform.
    PairRows(a, firstOut.matrix, firstOut.flags, secondOut.matrix, secondOut.flags);
    StorePair(first.worldTransform.matrix, first.worldTransform.flags, second.worldTransform.matrix,
              second.worldTransform.flags, a, firstOut.flags, secondOut.flags, c, owner.worldTransform.flags);
    return true;
}

} // namespace

bool ComputeChildTransformPair(PartOwner& owner, GameObject& first, GameObject& second,
                               TransformValue& firstOut, TransformValue& secondOut) {
    GameObject& o = owner.Object();
    if (&first == &second || &firstOut == &secondOut || !HasPairVectors() || o.bytes.partsFollow ||
        o.worldTransform.flags.hasScale || !PlainPart(first, o) || !PlainPart(second, o) ||
        !SettlePair(owner, first, second, firstOut, secondOut))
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
