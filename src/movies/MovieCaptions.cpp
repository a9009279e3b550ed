/*
 * Shows a movie's captions in step with playback, reading each one's timing from the front of its
 * string. `StartCaptions` picks the string table and reads the first start time; `UpdateCaptions`,
 * called repeatedly, shows the next caption when due and fades it. The shared `captionState` is 0
 * when off, 1 while waiting, 2 fading in, 3 fully shown and 4 fading out.
 */
#include "movies/MovieCaptions.h"

#include "movies/MoviePlayback.h"
#include "ui/ScreenText.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Engine::Movies {

namespace {

// Both are in tenths of a second of playback. A negative start means there is no further caption.
struct CaptionTiming {
    std::int32_t start = 0;
    std::int32_t duration = 0;
};

// A missing string ends the captions; one that does not begin with "(start,duration)" reads as (0, 0).
CaptionTiming ReadCaptionTiming(const std::optional<std::string>& text) {
    if (!text)
        return {-1, 0};
    int start = 0;
    int duration = 0;
    // `%i` picks the base from the prefix, so "(010,5)" starts at 8, not 10.
    if (std::sscanf(text->c_str(), "(%i,%i)", &start, &duration) != 2)
        return {};
    return {start, duration};
}

// The text after the first ")", split at the two-character separators "\n" and "/n"; lines keep at most
// 255 bytes.
std::vector<std::string> CaptionLines(const std::string& text) {
    std::vector<std::string> lines;
    // The timing is cut off here, so "(35,20)Hi/nyou" gives "Hi" and "you". Text without a ")" is
    // kept whole.
    const std::size_t close = text.find(')');
    const std::string body = close == std::string::npos ? text : text.substr(close + 1);
    std::string line;
    for (std::size_t at = 0; at < body.size(); ++at) {
        if ((body[at] == '\\' || body[at] == '/') && at + 1 < body.size() && body[at + 1] == 'n') {
            lines.push_back(line.substr(0, 255));
            line.clear();
            ++at;
            continue;
        }
        line += body[at];
    }
    // Pushed even when empty, so there is at least one line and `lines.size() - 1` in
    // `ShowNextCaption` cannot wrap.
    lines.push_back(line.substr(0, 255));
    return lines;
}

} // namespace

CaptionState& Captions() {
    static CaptionState state;
    return state;
}

Text::StringTableLookup& CaptionStrings() {
    static Text::StringTableLookup lookup;
    return lookup;
}

std::optional<std::string> CaptionString(std::int32_t n) {
    const CaptionState& captions = Captions();
    if (captions.captionTable == 0 || n < 0 || !CaptionStrings())
        return std::nullopt;
    return CaptionStrings()(captions.captionTable, static_cast<std::uint32_t>(n));
}

void StartCaptions(std::int32_t movieNumber, bool visible) {
    CaptionState& captions = Captions();
    const auto row = std::find_if(std::begin(CaptionTable), std::end(CaptionTable),
                                  [movieNumber](const CaptionRow& r) { return r.movie == movieNumber; });
    if (row == std::end(CaptionTable) || row->resource == 0) {
        captions.captionTable = 0;
        captions.captionState = 0;
        return;
    }
    // Resets the index, times and fade left by an earlier movie, so the fields below must be set
    // after it.
    captions = CaptionState{};
    captions.captionTable = row->resource;
    captions.captionState = 1;
    captions.captionsVisible = visible;
    Text::ScreenText::SetOpacity(0.0f);
    captions.nextCaptionStart = ReadCaptionTiming(CaptionString(0)).start;
}

void StopCaptions() {
    CaptionState& captions = Captions();
    captions.nextCaptionStart = -1;
    captions.captionState = 0;
}

void ShowNextCaption() {
    CaptionState& captions = Captions();
    const std::optional<std::string> text = CaptionString(captions.captionIndex);
    const CaptionTiming timing = ReadCaptionTiming(text);
    captions.captionStart = timing.start;
    captions.captionDuration = timing.duration;
    // The actual time, not the planned start, so a caption shown late still gets its full
    // duration.
    captions.captionShownAt = static_cast<float>(PlaybackSeconds());
    // Also catches a missing string, which reads as -1, before `text` is dereferenced.
    if (timing.start < 0) {
        captions.nextCaptionStart = -1;
        return;
    }
    captions.nextCaptionStart = ReadCaptionTiming(CaptionString(captions.captionIndex + 1)).start;
    Text::ScreenText::Clear();
    const std::vector<std::string> lines = CaptionLines(*text);
    if (captions.captionsVisible)
        for (std::size_t f = 0; f < lines.size(); ++f) {
            const float step = 0.05f * static_cast<float>(f);
            Text::ScreenText::ShowAt(lines[f], -5, static_cast<std::int32_t>((1.0f - (0.905f + step)) * 480.0f),
                                     0xFF000000u, 1.0f, 1.0f, 24.0f, true);
            Text::ScreenText::ShowAt(lines[f], -2, static_cast<std::int32_t>((1.0f - (0.9f + step)) * 480.0f),
                                     0xFFFFFFFFu, 1.0f, 1.0f, 24.0f, true);
        }
    captions.captionIndex += 1;
    Text::ScreenText::ShiftX() = 0.0f;
    // One 0.05 line step for each line after the first: three lines give 0.1.
    Text::ScreenText::ShiftY() = static_cast<float>(lines.size() - 1) * 0.05f;
    captions.captionState = 2;
}

void UpdateCaptions() {
    CaptionState& captions = Captions();
    if (captions.captionState == 0)
        return;
    const double seconds = PlaybackSeconds();
    // At most one caption is shown per call, so overdue ones follow on successive calls.
    if (captions.nextCaptionStart >= 0 && captions.nextCaptionStart <= seconds * 10.0)
        ShowNextCaption();
    if (captions.captionState == 2) {
        // The step is per call, not per second: a full fade in from 0 takes 17 calls. A caption
        // that replaces a visible one continues from the current fade.
        captions.captionFade += 0.06f;
        if (captions.captionFade >= 1.0f) {
            captions.captionFade = 1.0f;
            captions.captionState = 3;
        }
    } else if (captions.captionState == 4) {
        captions.captionFade -= 0.06f;
        if (captions.captionFade < 0.0f) {
            captions.captionFade = 0.0f;
            // Waits if another caption is to come, otherwise switches the captions off.
            captions.captionState = captions.nextCaptionStart >= 0 ? 1 : 0;
        }
    }
    // A duration of 20 shown at 3.5 seconds begins to fade at 5.5. Zero sets no time limit, so the
    // caption stays until the next one or `StopCaptions`; a negative duration starts the fade out
    // at once.
    if ((captions.captionState == 2 || captions.captionState == 3) &&
        (captions.captionDuration < 0 ||
         (captions.captionDuration > 0 && (seconds - captions.captionShownAt) * 10.0 >= captions.captionDuration)))
        captions.captionState = 4;
    Text::ScreenText::SetOpacity(std::clamp(captions.captionFade, 0.0f, 1.0f));
}

} // namespace Engine::Movies
