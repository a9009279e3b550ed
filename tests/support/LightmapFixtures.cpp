/*
 * Builds secondary vertex data whose values tell the elements apart, over a fill byte that shows
 * what was not written.
 */
#include "support/LightmapFixtures.h"

#include <algorithm>
#include <cstring>

namespace Karnwick::Testing {

std::shared_ptr<Engine::Render::SecondaryVertexData> LightmapVertexData(std::uint32_t count, std::uint32_t stride) {
    auto data = std::make_shared<Engine::Render::SecondaryVertexData>();
    data->count = count;
    data->stride = stride;
    data->bytes.assign(std::size_t{count} * stride, 0xEE);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t element[12];
        const std::uint32_t colour = 0xFF000000u + i;
        const float uv[2] = {static_cast<float>(i), 10.0f * static_cast<float>(i)};
        std::memcpy(element, &colour, 4);
        std::memcpy(element + 4, uv, 8);
        // The copy is cut to the stride: with 8 an element holds the colour and u but no v, and
        // with 16 its last four bytes stay 0xEE.
        std::memcpy(data->bytes.data() + std::size_t{i} * stride, element, std::min<std::uint32_t>(stride, 12));
        if (stride >= 4)
            data->firstWords.push_back(colour);
    }
    return data;
}

} // namespace Karnwick::Testing
