// Writer of Rift transition tables ("RFT3", keyed-table entry 0xCECCF001): the seven floats of a valid
// shaft, the three key lists, and knobs for damaged tables (counts that disagree with the lists, extra
// bytes, another magic).
//
//   RiftTableWriter table;
//   table.Centre(0, 0).Radius(10).Heights(-50, 50).Approach({0x7000001});
//   std::vector<std::uint8_t> bytes = table.Build();
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

class RiftTableWriter {
public:
    RiftTableWriter& Centre(float x, float y);
    RiftTableWriter& Radius(float radius);
    RiftTableWriter& Heights(float lower, float upper);
    RiftTableWriter& FallLimit(float height);
    RiftTableWriter& PullTime(float seconds);
    RiftTableWriter& Approach(std::vector<std::uint32_t> keys);
    RiftTableWriter& Exit(std::vector<std::uint32_t> keys);
    RiftTableWriter& State(std::vector<std::uint32_t> keys);
    // The count words as written instead of the list sizes.
    RiftTableWriter& Counts(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    RiftTableWriter& Magic(std::uint32_t magic);
    RiftTableWriter& Trailing(std::size_t bytes);

    std::vector<std::uint8_t> Build() const;

private:
    float centre_[2] = {0.0f, 0.0f};
    float radius_ = 10.0f;
    float lower_ = -50.0f;
    float upper_ = 50.0f;
    float fallLimit_ = -100.0f;
    float pullTime_ = 2.0f;
    std::vector<std::uint32_t> lists_[3];
    std::optional<std::uint32_t> counts_[3];
    std::uint32_t magic_ = 0x33544652u;
    std::size_t trailing_ = 0;
};

} // namespace Karnwick::Testing
