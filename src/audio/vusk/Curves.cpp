/*
 * Reads layer curves from a payload and turns layer values into changes of level, factor and byte
 * value. DecodeCurves refuses curves with too few points or a falling x, and CurveValue relies on
 * that order for its search and its division. ChildEntry::Evaluate settles muting first, then
 * hands its curves to ApplyCurves, which works through them in list order on one shared triple.
 */
#include "audio/vusk/Curves.h"

#include "core/LittleEndian.h"

#include <algorithm>
#include <limits>

namespace Engine::Audio::Vusk {
namespace {

constexpr std::size_t CurveEntrySize = 24;
constexpr std::size_t PointSize = 8;

std::int32_t Saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The curve's y at the layer value, in the curve's own scale (16.16 for modes 0 and 1, a plain value for
// mode 2).
std::int64_t CurveValue(const Curve& curve, std::int32_t input) {
    const std::vector<CurvePoint>& p = curve.points;
    // Clamping holds the curve flat beyond its end points and makes sure the search below stops at
    // a point, not at p.end(). The list must not be empty.
    const std::int32_t x = std::clamp(input, p.front().x, p.back().x);
    const auto found = std::lower_bound(p.begin(), p.end(), x,
                                        [](const CurvePoint& point, std::int32_t v) { return point.x < v; });
    const std::size_t j = static_cast<std::size_t>(found - p.begin());
    std::int64_t y = p[j].y;
    // An exact hit takes the stored y, from the first point where several share an x. Otherwise
    // a.x < x < b.x, so the divisor is above zero.
    if (p[j].x != x && j > 0) {
        const CurvePoint& a = p[j - 1];
        const CurvePoint& b = p[j];
        // Mode 2 stores plain y values, so they are raised to 16.16 to keep the slope's fraction.
        // With points (0, 0) and (10, 255) the slope is 1671168, x = 5 gives 8355840, and the
        // final shift leaves 127.
        const std::int64_t scale = curve.mode == Curve::ByteMode ? 65536 : 1;
        const auto slope =
            static_cast<std::int32_t>((std::int64_t{b.y} - a.y) * scale / (std::int64_t{b.x} - a.x));
        const auto base =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(a.y) * static_cast<std::uint32_t>(scale));
        const auto q = [slope](std::int32_t v) {
            const auto fixed = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 16);
            return std::int64_t{fixed} * slope / 65536;
        };
        y = q(x) - q(a.x) + base;
        if (curve.mode == Curve::ByteMode)
            y >>= 16;
    }
    return y;
}

} // namespace

bool DecodeCurves(ByteSpan payload, std::uint32_t offset, std::uint32_t count, std::vector<Curve>& curves) {
    const std::optional<ByteSpan> table = PayloadTable(payload, offset, count, CurveEntrySize);
    if (!table)
        return false;
    std::vector<Curve> decoded;
    for (std::size_t at = 0; at < table->size(); at += CurveEntrySize) {
        const std::uint8_t* entry = table->data() + at;
        Curve curve;
        curve.mode = LoadU32(entry);
        curve.layerValueIndex = LoadU32(entry + 4);
        // A count word above 0x7FFFFFFF turns negative here and is refused along with 0 and 1.
        const auto pointCount = static_cast<std::int32_t>(LoadU32(entry + 8));
        if (curve.mode > 2 || curve.layerValueIndex > 31 || pointCount < 2)
            return false;
        const std::optional<ByteSpan> points =
            PayloadTable(payload, LoadU32(entry + 12), static_cast<std::uint32_t>(pointCount), PointSize);
        if (!points)
            return false;
        curve.points.reserve(static_cast<std::size_t>(pointCount));
        for (std::size_t k = 0; k < points->size(); k += PointSize) {
            const CurvePoint point{static_cast<std::int32_t>(LoadU32(points->data() + k)),
                                   static_cast<std::int32_t>(LoadU32(points->data() + k + 4))};
            if (!curve.points.empty() && point.x < curve.points.back().x)
                return false;
            curve.points.push_back(point);
        }
        decoded.push_back(std::move(curve));
    }
    curves = std::move(decoded);
    return true;
}

void ApplyCurves(const std::vector<Curve>& curves, const std::array<std::int32_t, 32>& layerValues,
                 CurveTriple& triple) {
    for (const Curve& curve : curves) {
        if (curve.points.empty() || curve.layerValueIndex > 31)
            continue;
        const std::int64_t y = CurveValue(curve, layerValues[curve.layerValueIndex]);
        switch (curve.mode) {
        case Curve::LevelMode:
            // The 64-bit sum meets the floor before it is narrowed: -80 dB plus -32 dB gives -112
            // dB, raised to -96 dB.
            triple.level = Saturate(std::max<std::int64_t>(std::int64_t{triple.level} + y, SilentLevel));
            break;
        case Curve::FactorMode:
            // Factors multiply up: 0x10000 under two curves that both give 0x8000 ends at 0x4000.
            triple.factor = Saturate(std::int64_t{triple.factor} * y / 65536);
            break;
        case Curve::ByteMode:
            triple.byteValue = static_cast<std::uint32_t>(y) & 0xFFu;
            break;
        default:
            break;
        }
    }
}

bool ChildEntry::Evaluate(const LayerInputs* inputs, CurveTriple& triple) const {
    // Muting leaves factor and byteValue alone. With flags 0x4 and muteBit 2 the entry is silent
    // if muteValue is true; if muteValue is false, it is silent while that bit is clear.
    if (inputs && hasMuteBit && (((inputs->flags >> muteBit) & 1u) != 0) == muteValue) {
        triple.level = SilentLevel;
        return true;
    }
    if (curves.empty())
        return true;
    if (!inputs)
        return false;
    ApplyCurves(curves, inputs->values, triple);
    return true;
}

} // namespace Engine::Audio::Vusk
