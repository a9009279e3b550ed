// Movie captions: the input, split at NUL bytes, is the caption string table of a cinematic; the choice
// byte picks the caption state (0 to 4) and the fade (0 to 1 in steps of 1/8) the timing starts from.
// The captions are updated over 400 pictures of movie time: the state stays 0 to 4, the fade and the
// screen-text opacity stay within 0 to 1, and no caption line is longer than 255 bytes.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "movies/MovieCaptions.h"
#include "movies/MoviePlayback.h"
#include "ui/ScreenText.h"

#include <string>
#include <vector>

KARNWICK_FUZZ_READER(movie_captions) {
    using namespace Engine::Movies;
    using Karnwick::Fuzz::Check;
    namespace ScreenText = Engine::Text::ScreenText;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    std::vector<std::string> strings(1);
    for (const std::uint8_t byte : input.data) {
        if (byte == 0)
            strings.emplace_back();
        else
            strings.back() += static_cast<char>(byte);
    }
    CaptionStrings() = [&strings](std::uint32_t, std::uint32_t index) -> std::optional<std::string> {
        if (index >= strings.size())
            return std::nullopt;
        return strings[index];
    };
    Playback() = MoviePlayback{};
    Playback().open = true;
    Playback().rateNum = 10;
    Playback().frameCount = 400;
    StartCaptions(100, (input.choice & 0x80) != 0);
    Captions().captionState = input.choice % 5;
    Captions().captionFade = static_cast<float>((input.choice >> 3) & 7) / 8.0f;
    for (int picture = 1; picture <= 400; ++picture) {
        Playback().nextFrame = picture;
        UpdateCaptions();
        const CaptionState& captions = Captions();
        Check(captions.captionState >= 0 && captions.captionState <= 4, "the caption state stays 0 to 4");
        Check(captions.captionFade >= 0.0f && captions.captionFade <= 1.0f, "the fade stays 0 to 1");
        Check(ScreenText::Opacity() >= 0.0f && ScreenText::Opacity() <= 1.0f, "the opacity stays 0 to 1");
        for (const auto& slot : ScreenText::Slots())
            Check(slot.text.size() <= 255, "caption lines keep at most 255 bytes");
    }
    CaptionStrings() = nullptr;
    Captions() = CaptionState{};
    Playback() = MoviePlayback{};
    ScreenText::Clear();
    ScreenText::SetOpacity(1.0f);
    return 0;
}
