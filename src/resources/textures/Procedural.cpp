/*
 * Animates textures whose pixels are computed step by step. CreateProceduralState prepares a
 * colour ramp and two buffers for kind 1 (ripples) or kind 2 (glow); kind 0 gets a state without
 * either filled in. Each step writes one buffer from the other, swaps them and colours the
 * record's pixels through the ramp. The state has to be created with the record's own size,
 * because a step does nothing when the sizes differ. The step counter and the walkers live in the
 * store, so ripple textures stepped with the same store share them.
 */
#include "resources/textures/Procedural.h"

#include "core/Random.h"
#include "core/math/FastTrig.h"

#include <algorithm>
#include <cmath>

namespace Engine::Resource::Textures {
namespace {

constexpr float Pi = 3.1415927f;

// Each part must be at most 255, or it spills into the one above it.
std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// A truncated float as the unsigned 32-bit number the modulo works on; values without a 32-bit
// integer give 0x80000000.
std::uint32_t TruncatedUnsigned(float v) {
    // The negated test also catches NaN, for which every comparison is false. For valid values the
    // fraction is cut first: -1.5 becomes -1 and then 0xFFFFFFFF.
    if (!(v > -2147483648.0f && v < 2147483648.0f))
        return 0x80000000u;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

void WritePixel(std::vector<std::uint8_t>& pixels, std::size_t p, std::uint32_t colour) {
    std::uint8_t* out = pixels.data() + p * 4;
    out[0] = static_cast<std::uint8_t>(colour);
    out[1] = static_cast<std::uint8_t>(colour >> 8);
    out[2] = static_cast<std::uint8_t>(colour >> 16);
    out[3] = static_cast<std::uint8_t>(colour >> 24);
}

} // namespace

std::shared_ptr<ProceduralState> CreateProceduralState(std::uint32_t width, std::uint32_t height,
                                                       std::uint32_t kind) {
    if (kind > 2 || width == 0 || height == 0 || width > 4096 || height > 4096)
        return nullptr;
    // StepRipples takes remainders by width - 8 and height - 8, which must not be zero.
    if (kind == 1 && (width <= 8 || height <= 8))
        return nullptr;
    if (kind == 2 && (width <= 2 || height <= 3))
        return nullptr;
    auto state = std::make_shared<ProceduralState>();
    state->kind = kind;
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    if (kind == 1) {
        // Entry 128 stands for a flat surface and is about fully transparent. Entries up to 128
        // are black, later ones grey: near entry 32 alpha peaks at about 255 with grey 0, near
        // entry 160 with grey about 128.
        for (int i = 0; i < 256; ++i) {
            const float t = std::fabs(Math::FastSin(static_cast<float>(i) * Pi / 64.0f));
            const auto alpha = static_cast<std::uint32_t>(t * 255.0f);
            const std::uint32_t grey = i <= 128 ? 0 : static_cast<std::uint32_t>(t * t * t * t * 128.0f);
            state->ramp[static_cast<std::size_t>(i)] = Argb(alpha, grey, grey, grey);
        }
        state->heights[0].assign(cells, 0);
        state->heights[1].assign(cells, 0);
    } else if (kind == 2) {
        // Four runs of 64 entries: black to yellow with rising alpha, yellow to white, solid
        // white, then a fade from 252 at entry 192 to 0 at entry 255.
        for (std::uint32_t k = 0; k < 64; ++k) {
            state->ramp[k] = Argb(4 * k, 4 * k, 4 * k, 0);
            state->ramp[64 + k] = Argb(255, 255, 255, 4 * k);
            state->ramp[128 + k] = Argb(255, 255, 255, 255);
            const std::uint32_t fade = 252 - 4 * k;
            state->ramp[192 + k] = Argb(fade, fade, fade, fade);
        }
        state->intensities[0].assign(cells, 0);
        state->intensities[1].assign(cells, 0);
    }
    return state;
}

// Each new height is half the sum of the four neighbours in the other buffer minus the cell's own
// older height, which makes disturbances travel as waves.
void StepRipples(Store& store, Texture& record, ProceduralState& state) {
    const std::uint32_t w = record.width;
    const std::uint32_t h = record.height;
    const std::size_t cells = static_cast<std::size_t>(w) * h;
    if (w <= 8 || h <= 8 || state.heights[0].size() != cells || state.heights[1].size() != cells ||
        record.pixels.size() < cells * 4)
        return;
    std::int16_t* written = state.heights[0].data();
    std::int16_t* neighbour = state.heights[1].data();

    ++store.proceduralStepCounter;
    const int speed = Core::Random() % 100;
    // The strength swings between about -200 and 200 with the step count; step 8 gives sin(1.6) *
    // 200, cut to 199.
    const auto amplitude =
        static_cast<std::int16_t>(std::sin(static_cast<float>(store.proceduralStepCounter) * 0.2f) * 200.0f);
    // Four drops a step: the first two land at random places, the others follow walkers 1 and 0,
    // which turn and move a little each time.
    for (int i = 0; i < 4; ++i) {
        const int r = Core::Random();
        std::uint32_t c;
        std::uint32_t row;
        if (i < 2) {
            c = static_cast<std::uint32_t>(r) % (w - 8) + 4;
            row = static_cast<std::uint32_t>(Core::Random()) % (h - 8) + 4;
        } else {
            const int walker = i == 2 ? 1 : 0;
            store.walkerAngle[walker] += static_cast<float>(50 - r % 100) / 200.0f;
            store.walkerX[walker] +=
                Math::FastSin(store.walkerAngle[walker]) * static_cast<float>(speed) * 0.02f;
            store.walkerY[walker] +=
                Math::FastCos(store.walkerAngle[walker]) * static_cast<float>(speed) * 0.02f;
            // The minimum leaves room for the 2 x 2 drop. At width 64, position -1 becomes
            // 0xFFFFFFFF, then 63, and is limited to 56.
            c = std::min(w - 8, TruncatedUnsigned(store.walkerX[walker]) % w);
            row = std::min(h - 8, TruncatedUnsigned(store.walkerY[walker]) % h);
        }
        for (std::uint32_t y = row + 1; y <= row + 2; ++y) {
            for (std::uint32_t x = c; x <= c + 1; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * w + x;
                written[at] = static_cast<std::int16_t>(written[at] + amplitude);
                neighbour[at] = static_cast<std::int16_t>(neighbour[at] + amplitude);
            }
        }
    }

    // The borders are held at zero. The loop below skips them as targets but reads them as
    // neighbours.
    const std::size_t lastRow = static_cast<std::size_t>(h - 1) * w;
    std::fill_n(written, w, 0);
    std::fill_n(neighbour, w, 0);
    std::fill_n(written + lastRow, w, 0);
    std::fill_n(neighbour + lastRow, w, 0);

    for (std::uint32_t y = 1; y + 1 < h; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * w;
        for (std::uint32_t x = 1; x + 1 < w; ++x) {
            const std::size_t at = rowStart + x;
            int v = ((neighbour[at - w] + neighbour[at + w] + neighbour[at - 1] + neighbour[at + 1]) >> 1) -
                    written[at];
            // Takes off 1/256, so 1024 becomes 1020, and the clamp keeps the result within 16
            // bits.
            v -= v >> 8;
            written[at] = static_cast<std::int16_t>(std::clamp(v, -8192, 8192));
        }
        // Index rowStart + w is the first cell of the next row, which exists because y + 1 < h.
        written[rowStart + w] = 0;
        neighbour[rowStart + w] = 0;
        written[rowStart + w - 1] = 0;
        neighbour[rowStart + w - 1] = 0;
    }

    for (std::size_t i = 0; i < cells; ++i) {
        // A second damping by 1/64 on both buffers turns 1024 into 1008. The shift rounds down, so
        // -1 goes to 0 while 63 stays.
        written[i] = static_cast<std::int16_t>(written[i] - (written[i] >> 6));
        neighbour[i] = static_cast<std::int16_t>(neighbour[i] - (neighbour[i] >> 6));
    }

    // After the swap the newest heights are in heights[1], as neighbours for the next step. The
    // picture is drawn from heights[0], the buffer this step read its neighbours from.
    std::swap(state.heights[0], state.heights[1]);
    const std::int16_t* shade = state.heights[0].data();
    for (std::size_t p = 0; p < cells; ++p) {
        const int next = p + 1 < cells ? shade[p + 1] : 0;
        // The shade depends on the slope to the next cell: a drop of 640 gives 128 + 10 = 138. The
        // cast wraps steep slopes into the 256 entries, so 8192 gives 256 and thus entry 0.
        const auto index = static_cast<std::uint8_t>(128 + ((shade[p] - next) >> 6));
        WritePixel(record.pixels, p, state.ramp[index]);
    }
}

// Adds no brightness of its own: buffers that are all zero stay so until something else writes
// intensities into them.
void StepGlow(Texture& record, ProceduralState& state) {
    const std::uint32_t w = record.width;
    const std::uint32_t h = record.height;
    const std::size_t cells = static_cast<std::size_t>(w) * h;
    if (w <= 2 || h <= 3 || state.intensities[0].size() != cells || state.intensities[1].size() != cells ||
        record.pixels.size() < cells * 4)
        return;
    std::uint8_t* written = state.intensities[0].data();
    const std::uint8_t* source = state.intensities[1].data();
    // Stops at row h - 4 because the result lands two rows further down, at h - 2 at most.
    for (std::uint32_t r = 1; r + 4 <= h; ++r) {
        for (std::uint32_t c = 1; c + 1 < w; ++c) {
            const std::size_t at = static_cast<std::size_t>(r) * w + c;
            int v = (source[at - w] + source[at + w] + source[at - 1] + source[at + 1]) >> 2;
            // Loses 1/16 a step, so an average of 160 becomes 150. The average is at most 255, so
            // the result fits a byte.
            v -= v >> 4;
            written[at + 2 * static_cast<std::size_t>(w)] = static_cast<std::uint8_t>(v);
        }
    }
    // As with the ripples, the pixels show the buffer just read, and the new values become the
    // source of the next step.
    std::swap(state.intensities[0], state.intensities[1]);
    const std::uint8_t* shade = state.intensities[0].data();
    for (std::size_t p = 0; p < cells; ++p)
        WritePixel(record.pixels, p, state.ramp[shade[p]]);
}

} // namespace Engine::Resource::Textures
