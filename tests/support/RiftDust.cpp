/*
 * Computes the expected bytes of a dust voxel on the CPU and reads the real volume back from the
 * GPU, so that a test can compare the two. A hash of wrapped lattice coordinates feeds a gradient
 * noise and a nearest-point cell noise, both of which repeat across the volume. ReferenceDustVoxel
 * sums octaves of them into four channels: the gradient noise reshaped by the coarsest cells, then
 * the cells at three scales. ReadDustVolume copies the image into a host buffer and returns it in
 * tightly packed rows, four bytes per voxel.
 */
#include "support/RiftDust.h"

#include "render/vulkan/Buffer.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/RiftVortex.h"
#include "support/OneTimeCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Karnwick::Testing {
namespace {

namespace vk = Engine::Render::Vulkan;

struct U3 {
    std::uint32_t x, y, z;
};
struct F3 {
    float x, y, z;
};

// An integer hash from three values to three. It relies on unsigned wrap-around, and each line
// uses the components already updated above it, so the order of the lines is part of the result.
U3 Pcg3d(U3 v) {
    v = {v.x * 1664525u + 1013904223u, v.y * 1664525u + 1013904223u, v.z * 1664525u + 1013904223u};
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    v = {v.x ^ (v.x >> 16), v.y ^ (v.y >> 16), v.z ^ (v.z >> 16)};
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    return v;
}

// The remainder of a negative number is negative in C++, so the period is added and the remainder
// taken again: -1 with period 4 gives 3.
int Wrap(int c, int period) {
    return ((c % period) + period) % period;
}

// Wrapping before hashing makes opposite faces of the volume share lattice values, which is what
// lets the noise tile. The salt picks an independent pattern for each octave.
F3 Random(int x, int y, int z, int period, std::uint32_t salt) {
    const U3 h = Pcg3d({static_cast<std::uint32_t>(Wrap(x, period)) + salt,
                        static_cast<std::uint32_t>(Wrap(y, period)) + 3 * salt,
                        static_cast<std::uint32_t>(Wrap(z, period)) + 7 * salt});
    // Keeps the top 24 bits of each hash, which a float holds exactly, and scales them to 0 up to
    // but not including 1.
    const float scale = 1.0f / 16777216.0f;
    return {static_cast<float>(h.x >> 8) * scale, static_cast<float>(h.y >> 8) * scale,
            static_cast<float>(h.z >> 8) * scale};
}

float Mix(float a, float b, float t) {
    return a * (1.0f - t) + b * t;
}

// Blends, over the eight corners of the lattice cell, the dot product of each corner's random unit
// vector with the offset from that corner.
float Gradient(F3 q, int period, std::uint32_t salt) {
    const int cx = static_cast<int>(std::floor(q.x)), cy = static_cast<int>(std::floor(q.y)),
              cz = static_cast<int>(std::floor(q.z));
    const F3 f{q.x - std::floor(q.x), q.y - std::floor(q.y), q.z - std::floor(q.z)};
    float corners[8];
    for (int i = 0; i < 8; ++i) {
        // The bits of the index are the corner's x, y and z, so corner 5 is (1, 0, 1). The blends
        // below pair the corners by this numbering.
        const int ox = i & 1, oy = (i >> 1) & 1, oz = (i >> 2) & 1;
        const F3 r = Random(cx + ox, cy + oy, cz + oz, period, salt);
        // The small bias keeps the vector from having zero length when all three random values are
        // exactly 0.5, which would make the division below fail.
        F3 g{2.0f * r.x - 1.0f + 0.0001f, 2.0f * r.y - 1.0f + 0.0001f, 2.0f * r.z - 1.0f + 0.0001f};
        const float length = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
        g = {g.x / length, g.y / length, g.z / length};
        corners[i] = g.x * (f.x - static_cast<float>(ox)) + g.y * (f.y - static_cast<float>(oy)) +
                     g.z * (f.z - static_cast<float>(oz));
    }
    // This curve has zero slope and curvature at 0 and 1, so neighbouring cells join without a
    // visible crease.
    const auto fade = [](float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); };
    const F3 u{fade(f.x), fade(f.y), fade(f.z)};
    const float x0 = Mix(corners[0], corners[1], u.x), x1 = Mix(corners[2], corners[3], u.x);
    const float x2 = Mix(corners[4], corners[5], u.x), x3 = Mix(corners[6], corners[7], u.x);
    const float value = Mix(Mix(x0, x1, u.y), Mix(x2, x3, u.y), u.z);
    // Centres the signed noise on 0.5; raw values beyond two thirds either way are clipped.
    return std::clamp(0.75f * value + 0.5f, 0.0f, 1.0f);
}

// Gives 1 at a cell's random point, falling to 0 at a distance of one cell or more.
float Cells(F3 q, int period, std::uint32_t salt) {
    const int cx = static_cast<int>(std::floor(q.x)), cy = static_cast<int>(std::floor(q.y)),
              cz = static_cast<int>(std::floor(q.z));
    const F3 f{q.x - std::floor(q.x), q.y - std::floor(q.y), q.z - std::floor(q.z)};
    // A squared distance. The point in the middle cell is at most 3 away in these terms, so the
    // start value is always replaced.
    float nearest = 4.0f;
    // The nearest point may lie across a cell border, so the neighbours on all sides are searched
    // as well.
    for (int z = -1; z <= 1; ++z)
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) {
                const F3 r = Random(cx + x, cy + y, cz + z, period, salt);
                const F3 d{static_cast<float>(x) + r.x - f.x, static_cast<float>(y) + r.y - f.y,
                           static_cast<float>(z) + r.z - f.z};
                nearest = std::min(nearest, d.x * d.x + d.y * d.y + d.z * d.z);
            }
    return 1.0f - std::clamp(std::sqrt(nearest), 0.0f, 1.0f);
}

F3 Scaled(F3 p, float s) {
    return {p.x * s, p.y * s, p.z * s};
}

// Each octave doubles both the frequency and the period, so all three still repeat over one
// volume. The weights add up to 1, which keeps the sum within 0 to 1.
float CellOctaves(F3 p, int period, std::uint32_t salt) {
    return 0.625f * Cells(Scaled(p, static_cast<float>(period)), period, salt) +
           0.25f * Cells(Scaled(p, static_cast<float>(2 * period)), 2 * period, salt + 1) +
           0.125f * Cells(Scaled(p, static_cast<float>(4 * period)), 4 * period, salt + 2);
}

// Rounds to the nearest step, so 0.5 becomes 128 and not 127.
std::uint8_t Unorm(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

std::array<std::uint8_t, 4> ReferenceDustVoxel(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    // Samples at the voxel's centre in a volume 64 wide: voxel 0 is at 0.0078125.
    const F3 p{(static_cast<float>(x) + 0.5f) / 64.0f, (static_cast<float>(y) + 0.5f) / 64.0f,
               (static_cast<float>(z) + 0.5f) / 64.0f};
    // The weights add up to 0.875, so the division brings the sum back to the full 0 to 1 range.
    const float gradient = (0.5f * Gradient(Scaled(p, 4), 4, 1) + 0.25f * Gradient(Scaled(p, 8), 8, 2) +
                            0.125f * Gradient(Scaled(p, 16), 16, 3)) /
                           0.875f;
    const float cells4 = CellOctaves(p, 4, 11);
    const float cells8 = CellOctaves(p, 8, 21);
    const float cells16 = CellOctaves(p, 16, 31);
    // Stretches the range from cells4 - 1 to 1 onto 0 to 1. With a gradient of 0.5 and cells4 of
    // 0.6 this is 0.9 / 1.4, about 0.64. The divisor is at least 1 because cells4 does not exceed
    // 1.
    const float billow = std::clamp((gradient - (cells4 - 1.0f)) / (2.0f - cells4), 0.0f, 1.0f);
    return {Unorm(billow), Unorm(cells4), Unorm(cells8), Unorm(cells16)};
}

// On failure it reports a non-fatal test failure and returns an empty vector, so callers must
// check the size before indexing.
std::vector<std::uint8_t> ReadDustVolume() {
    vk::DeviceContext& context = vk::Context();
    const vk::RiftVortex::State& rift = vk::RiftVortex::Current();
    constexpr std::uint64_t bytes =
        std::uint64_t{vk::RiftVortex::DustSize} * vk::RiftVortex::DustSize * vk::RiftVortex::DustSize * 4;
    vk::Buffer buffer;
    std::vector<std::uint8_t> voxels;
    if (vk::Buffer::Create(buffer, context, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                           vk::MemoryKind::Readback) &&
        SubmitOneTimeCommands([&](VkCommandBuffer commands) {
            const vk::DeviceTable& table = context.deviceTable;
            VkImageMemoryBarrier2 barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
            barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
            // The volume must already be in the layout for shader reads when this is called.
            barrier.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = rift.dust;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkDependencyInfo dependency{};
            dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
            dependency.imageMemoryBarrierCount = 1;
            dependency.pImageMemoryBarriers = &barrier;
            table.vkCmdPipelineBarrier2(commands, &dependency);
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = {vk::RiftVortex::DustSize, vk::RiftVortex::DustSize, vk::RiftVortex::DustSize};
            table.vkCmdCopyImageToBuffer(commands, rift.dust, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                         buffer.buffer, 1, &copy);
            // Reuses the barrier with its layouts swapped to return the image to shader reading,
            // so that later draws can sample it.
            std::swap(barrier.oldLayout, barrier.newLayout);
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
            barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
            barrier.dstAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
            // Makes the copy's writes visible to the CPU. It goes out with the image barrier,
            // which the dependency still points to.
            VkBufferMemoryBarrier2 host{};
            host.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2;
            host.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
            host.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            host.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
            host.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
            host.srcQueueFamilyIndex = host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            host.buffer = buffer.buffer;
            host.size = VK_WHOLE_SIZE;
            dependency.bufferMemoryBarrierCount = 1;
            dependency.pBufferMemoryBarriers = &host;
            table.vkCmdPipelineBarrier2(commands, &dependency);
            return true;
        })) {
        // Memory that is not coherent must be invalidated before the CPU reads it, over a range
        // aligned to the device's atom size. If that fails, the result stays empty.
        const vk::MemoryRange& memory = buffer.allocation;
        const VkMappedMemoryRange range = vk::AtomAlignedRange(memory, context.nonCoherentAtomSize);
        if (memory.coherent ||
            context.deviceTable.vkInvalidateMappedMemoryRanges(context.device, 1, &range) == VK_SUCCESS) {
            const auto* data = static_cast<const std::uint8_t*>(memory.mapped);
            voxels.assign(data, data + bytes);
        }
    }
    EXPECT_FALSE(voxels.empty()) << "the dust volume could not be read back";
    vk::Buffer::Destroy(buffer, context);
    return voxels;
}

} // namespace Karnwick::Testing
