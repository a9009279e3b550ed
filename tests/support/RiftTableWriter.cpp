/*
 * Collects the fields of a table through chained setters and serialises them on request in one
 * fixed order: eight header words, three list counts, the keys and then any padding. The setters
 * check nothing, so damaged tables can be described as easily as valid ones. Building reads the
 * state without changing it, so one writer can be adjusted and built again.
 */
#include "support/RiftTableWriter.h"

#include "support/ByteWriter.h"

namespace Karnwick::Testing {

RiftTableWriter& RiftTableWriter::Centre(float x, float y) {
    centre_[0] = x;
    centre_[1] = y;
    return *this;
}

RiftTableWriter& RiftTableWriter::Radius(float radius) {
    radius_ = radius;
    return *this;
}

RiftTableWriter& RiftTableWriter::Heights(float lower, float upper) {
    lower_ = lower;
    upper_ = upper;
    return *this;
}

RiftTableWriter& RiftTableWriter::FallLimit(float height) {
    fallLimit_ = height;
    return *this;
}

RiftTableWriter& RiftTableWriter::PullTime(float seconds) {
    pullTime_ = seconds;
    return *this;
}

RiftTableWriter& RiftTableWriter::Approach(std::vector<std::uint32_t> keys) {
    lists_[0] = std::move(keys);
    return *this;
}

RiftTableWriter& RiftTableWriter::Exit(std::vector<std::uint32_t> keys) {
    lists_[1] = std::move(keys);
    return *this;
}

RiftTableWriter& RiftTableWriter::State(std::vector<std::uint32_t> keys) {
    lists_[2] = std::move(keys);
    return *this;
}

// Overrides all three counts at once and leaves the lists alone; the keys written still come from
// the lists.
RiftTableWriter& RiftTableWriter::Counts(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    counts_[0] = a;
    counts_[1] = b;
    counts_[2] = c;
    return *this;
}

RiftTableWriter& RiftTableWriter::Magic(std::uint32_t magic) {
    magic_ = magic;
    return *this;
}

RiftTableWriter& RiftTableWriter::Trailing(std::size_t bytes) {
    trailing_ = bytes;
    return *this;
}

std::vector<std::uint8_t> RiftTableWriter::Build() const {
    ByteWriter out;
    out.U32(magic_).F32(centre_[0]).F32(centre_[1]).F32(radius_).F32(lower_).F32(upper_);
    out.F32(fallLimit_).F32(pullTime_);
    // A list without an override reports its real size. One approach key and no others gives
    // counts 1, 0, 0 and a table of 32 + 12 + 4 = 48 bytes.
    for (int i = 0; i < 3; ++i)
        out.U32(counts_[i].value_or(static_cast<std::uint32_t>(lists_[i].size())));
    for (const auto& list : lists_)
        for (const std::uint32_t key : list)
            out.U32(key);
    out.Fill(trailing_, 0xAB);
    return out.Take();
}

} // namespace Karnwick::Testing
