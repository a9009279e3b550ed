// The Sounds page (menu id 25): the music, voices and effects volumes, the reverb switch and the
// virtualization mode of "settings.ini"'s [sound]. Every change is stored and applied to the game's audio
// at once; the options pattern decides what is kept.
#pragma once

#include "menus/options/OptionsPattern.h"

#include <array>
#include <cstdint>

namespace Engine::UI {

class Button;
class Slider;
class Text;

struct SoundsSnapshot {
    float music = 1.0f;
    float voices = 1.0f;
    float effects = 1.0f;
    bool reverb = true;
    std::int32_t virtualization = 0;
    bool operator==(const SoundsSnapshot&) const = default;
};

// The slider position of a volume (0..100, truncated) and the volume a position stores: (p + 0.5) / 100
// reads back as p; 0 stores 0.
int VolumeSliderPosition(float volume);
float SliderPositionVolume(int position);

class Sounds : public OptionsPage {
public:
    struct VolumeRow {
        const char* label; // in "P_SoundsMenu"
        float (*get)();
        void (*set)(float);
    };
    static const std::array<VolumeRow, 3> VolumeRows;

    Sounds();
    ~Sounds() override;

    // Sliders, value texts and the marks from the current settings.
    void RefreshControls();
    void CaptureSnapshot() override;
    void ApplySnapshot() override;

    const SoundsSnapshot& Snapshot() const { return snapshot_; }

protected:
    bool Changed() const override;
    void ApplyDefaults() override;

private:
    void SetReverb(bool on);
    void SetVirtualization(std::int32_t mode);
    void RefreshMarks();

    SoundsSnapshot snapshot_;
    std::array<Text*, 3> valueTexts_{};
    std::array<Slider*, 3> sliders_{};
    std::array<Button*, 2> reverbButtons_{};         // on, off
    std::array<Button*, 3> virtualizationButtons_{}; // automatic, on, off
};

} // namespace Engine::UI
