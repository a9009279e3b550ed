/*
 * Dirties a few fields of a heap-allocated dissolve controller, runs its Init on it and checks
 * that every point slot, object handle and the flags are back in the empty state.
 */
#include "fx/Dissolve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(Dissolve, InitLeavesPointsWithoutNextBoneAndHandlesEmpty) {
    auto controller = std::make_unique<Engine::FX::Dissolve::Controller>();
    controller->points[3].values[1] = 5.0f;
    controller->points[3].active = 1;
    controller->points[3].nextBone = 2;
    controller->flags = 9;
    controller->objects[2] = std::make_shared<Engine::Resource::References::Handle>();
    EXPECT_EQ(Engine::FX::Dissolve::Controller::Init(controller.get()), controller.get());
    for (const Engine::FX::Dissolve::PointSlot& point : controller->points) {
        // Four bytes from bone onwards are compared as one word, so the fields behind it are
        // checked too; in little-endian order they are 00 FF 00 00.
        std::uint32_t tail;
        std::memcpy(&tail, &point.bone, 4);
        EXPECT_EQ(tail, 0xFF00u);
        EXPECT_EQ(point.values[1], 0.0f);
    }
    for (const auto& handle : controller->objects)
        EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(controller->flags, 0u);
}

} // namespace
