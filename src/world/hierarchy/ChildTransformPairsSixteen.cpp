// Two plain parts settled in 512-bit vectors, compiled for them (the build gives this source alone the flags,
// without fused multiply-adds). Called only where the processor has them.
#include "world/hierarchy/ChildTransformPairsSixteen.h"

#include "core/math/TransformProduct.h"

#include <immintrin.h>

namespace vur::ziz::Detail {
namespace {

using Engine::Math::Transform::Flags;
using Engine::Math::Transform::Value;
using Engine::World::TransformValue;
namespace Products = Engine::Math::Transform::Products;

// Lanes 4i + k hold row i, column k. Every lane but the rows' fourth components, and row 3's lanes.
constexpr __mmask16 WithoutW = 0x7777;
constexpr __mmask16 TranslationRow = 0xF000;

inline __m512 IdentityRows() {
    return _mm512_loadu_ps(&Products::IdentityRows[0][0]);
}

inline __m512 UnitW() {
    return _mm512_setr_ps(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

// The rows the products read of an unscaled transform whose stored rows are in m: the axis rows when
// rotated, else the identity's, with fourth components 0; the translation with 1 added to its cleared
// fourth component, as the 256-bit form adds it to the whole row.
inline __m512 RowsOf(__m512 m, bool rotated) {
    const __m512 rows = _mm512_maskz_mov_ps(
        WithoutW, _mm512_mask_blend_ps(rotated ? 0xFFFF : TranslationRow, IdentityRows(), m));
    return _mm512_mask_add_ps(rows, TranslationRow, rows, UnitW());
}

// Row i of the product is the sum over k, in k's order, of a's element (i, k) times b's row k (b[k] holds
// row k in every row's lanes).
inline __m512 Product(__m512 a, const __m512 b[4]) {
    const __m512 s0 = _mm512_permute_ps(a, 0x00);
    const __m512 s1 = _mm512_permute_ps(a, 0x55);
    const __m512 s2 = _mm512_permute_ps(a, 0xAA);
    const __m512 s3 = _mm512_permute_ps(a, 0xFF);
    return _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(s0, b[0]), _mm512_mul_ps(s1, b[1])),
                                       _mm512_mul_ps(s2, b[2])),
                         _mm512_mul_ps(s3, b[3]));
}

// The flags of an unscaled product: rotated as asked, translated when a translation lane is not 0.
inline Flags ProductFlags(bool rotated, __m512 r) {
    const __mmask16 nonzero = _mm512_cmp_ps_mask(r, _mm512_setzero_ps(), _CMP_NEQ_UQ);
    Flags result{};
    result.hasRotation = rotated ? 1 : 0;
    result.hasTranslation = (nonzero & 0x7000) != 0 ? 1 : 0;
    return result;
}

inline void Store(Value& out, __m512 r) {
    _mm512_storeu_ps(&out.m[0][0], r);
}

} // namespace

bool SettlePairSixteen(const PartOwner::PairRows& cache, GameObject& first, GameObject& second,
                       TransformValue& firstOut, TransformValue& secondOut) {
    const bool firstRotated = first.worldTransform.flags.hasRotation != 0;
    const bool secondRotated = second.worldTransform.flags.hasRotation != 0;
    const __m512 a = RowsOf(_mm512_loadu_ps(&first.worldTransform.matrix.m[0][0]), firstRotated);
    const __m512 b = RowsOf(_mm512_loadu_ps(&second.worldTransform.matrix.m[0][0]), secondRotated);
    if ((_mm512_cmp_ps_mask(a, a, _CMP_UNORD_Q) | _mm512_cmp_ps_mask(b, b, _CMP_UNORD_Q)) != 0)
        return false;
    __m512 inverse[4];
    __m512 world[4];
    for (int k = 0; k < 4; ++k) {
        inverse[k] = _mm512_broadcast_f32x4(_mm_load_ps(cache.rows[k]));
        world[k] = _mm512_broadcast_f32x4(_mm_load_ps(cache.rows[4 + k]));
    }
    // The child transforms: each part's world transform, then the owner's inverse.
    const bool rotatedA = firstRotated || cache.inverseFlags.hasRotation;
    const bool rotatedB = secondRotated || cache.inverseFlags.hasRotation;
    const __m512 childA = Product(a, inverse);
    const __m512 childB = Product(b, inverse);
    Store(firstOut.matrix, childA);
    Store(secondOut.matrix, childB);
    firstOut.flags = ProductFlags(rotatedA, childA);
    secondOut.flags = ProductFlags(rotatedB, childB);
    firstOut.classification = 0;
    secondOut.classification = 0;
    // The world transforms: each child transform, as its stored rows read back, then the owner's.
    const bool ownerRotated = cache.ownerFlags.hasRotation != 0;
    const __m512 worldA = Product(RowsOf(childA, rotatedA), world);
    const __m512 worldB = Product(RowsOf(childB, rotatedB), world);
    Store(first.worldTransform.matrix, worldA);
    Store(second.worldTransform.matrix, worldB);
    first.worldTransform.flags = ProductFlags(rotatedA || ownerRotated, worldA);
    second.worldTransform.flags = ProductFlags(rotatedB || ownerRotated, worldB);
    return true;
}

} // namespace vur::ziz::Detail
