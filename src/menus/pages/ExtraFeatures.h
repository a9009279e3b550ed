// The extra features page (menu id 30) of the second and third game: the chariot race records and the
// multiplayer maps when their content exists, the video, artwork and weapon galleries and the credits; in
// the third game also the dust credits and a hidden nine-step input sequence that adds 175 credits and
// opens the videos until the program exits.
#pragma once

#include "ui/widgets/Page.h"

#include <array>
#include <cstdint>

namespace Engine::UI {

class Button;

class ExtraFeatures : public Page {
public:
    // The hidden sequence's action ids: Up, Up, Down, Down, Left, Right, Left, Right, then action 3.
    static constexpr std::array<std::uint8_t, 9> Sequence = {12, 12, 14, 14, 15, 13, 15, 13, 3};
    // Page updates after a matched step before the sequence starts over.
    static constexpr unsigned IdleLimit = 30;
    static constexpr std::int32_t SequenceCredits = 175;

    ExtraFeatures();
    ~ExtraFeatures() override;

    // Counts idle updates while the sequence is under way, then the Page's update.
    void Update(const FrameState& frame) override;
    // In the third game every fresh key, mouse or gamepad press is a step of the sequence too.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    // Enables the video gallery entry while the videos are open, then the Page's layout.
    void Layout(const PointerState& state) override;
    // One step: the next entry advances the position; the ninth grants the credits and the videos.
    void AdvanceSequence(std::uint8_t action);

    unsigned SequencePosition() const { return position_; }
    Button* VideoGalleryButton() const { return videoGallery_; }

private:
    void ResetSequence();

    Button* videoGallery_ = nullptr;
    unsigned position_ = 0;
    unsigned idleUpdates_ = 0;
};

} // namespace Engine::UI

namespace Engine::Menu {

// The third game opens its video gallery with unlock bit 32 or the extra unlock; the others always.
bool VideoGalleryOpen();

} // namespace Engine::Menu
