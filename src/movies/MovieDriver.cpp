#include "movies/MovieCaptions.h"
#include "movies/MovieDecoder.h"
#include "movies/MovieImage.h"
#include "movies/MoviePlayback.h"
#include "movies/MovieRequest.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/NavMap.h"
#include "core/config/Settings.h"
#include "core/strings/TextCase.h"
#include "core/strings/TextLanguageOrdinal.h"
#include "input/ActionQueries.h"
#include "input/Input.h"
#include "input/StepReplay.h"
#include "menus/Menus.h"
#include "render/Renderer.h"
#include "render/nodes/RenderManagerNode.h"
#include "subtitles/SubtitleFile.h"
#include "subtitles/Subtitles.h"
#include "ui/ScreenText.h"
#include "world/streaming/Streaming.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace Engine::Movies {

namespace {

// The playing movie's key among the subtitle document's movie lines.
std::string& SubtitleKey() {
    static std::string key;
    return key;
}

double EngineClockSeconds() {
    return static_cast<double>(Core::Clock::NowMicros()) * 1e-6;
}

double ActiveSeconds() {
    return Core::Clock::SecondsSinceMark();
}

void SuspendGameSounds() {
    Audio::Session::SuspendKind(2);
    if (Audio::Session::HasScheduler())
        Audio::Session::Update();
}

void ResumeGameSounds(bool update) {
    Audio::Session::ResumeAfterMovie(1.0f);
    if (update && Audio::Session::HasScheduler())
        Audio::Session::Update();
}

void ResetMovieFormat(MoviePlayback& playback) {
    playback.presentation = MovieFrame{};
    CurrentMovieImage() = MovieImage{};
    playback.movieWidth = playback.movieHeight = playback.frameCount = 0;
    playback.rateNum = 30;
    playback.rateDen = 1;
    playback.pixelAspect = 1.0f;
    playback.still = false;
    playback.nextFrame = 1;
    playback.shownFrame = 0;
    playback.dueTime = 0.0;
    playback.frameDuration = 1.0 / 30.0;
}

// The voice pack's language among the five built-in ones, else the text language's; 0 from 5 up.
std::int32_t MovieAudioTrack() {
    static constexpr const char* Names[] = {"ENGLISH", "FRENCH", "SPANISH", "ITALIAN", "GERMAN"};
    const std::string& pack = Config::CurrentSettings().sound.voicePack;
    std::int32_t track = Text::CurrentTextLanguageOrdinal().load();
    for (std::int32_t index = 0; index < 5; ++index)
        if (Text::EqualsIgnoringCase(pack, Names[index]))
            track = index;
    return track >= 5 || track < 0 ? 0 : track;
}

// The request's folder and name; empty (with a warning) for a path that is absolute or climbs out.
std::filesystem::path RelativeMoviePath(const MovieRequest& request) {
    std::filesystem::path path;
    if (request.folder)
        path = std::filesystem::path(request.folder);
    path /= std::filesystem::path(request.name);
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    path = std::filesystem::path(text).lexically_normal();
    bool climbs = path.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory();
    for (const std::filesystem::path& part : path)
        climbs = climbs || part == "..";
    if (climbs) {
        Log::WarnFormatted("movie: refusing the path '%s'", text.c_str());
        return {};
    }
    return path;
}

bool IsStillName(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return Text::EqualsIgnoringCase(extension, ".png") || Text::EqualsIgnoringCase(extension, ".jpg") ||
           Text::EqualsIgnoringCase(extension, ".jpeg");
}

bool OpenFirstSource(const std::filesystem::path& relative) {
    const std::vector<MovieCandidate> candidates = MovieCandidates(MovieSearchFolders(), relative);
    const std::int32_t track = MovieAudioTrack();
    for (const auto& [folder, name] : candidates) {
        // Game data names are matched without regard to case below the search folder.
        const std::optional<std::filesystem::path> found = Files::FindCaseInsensitive(folder, name.generic_string());
        std::error_code error;
        if (!found || !std::filesystem::is_regular_file(*found, error))
            continue;
        const std::filesystem::path& candidate = *found;
        const bool opened =
            IsStillName(candidate) ? OpenStillSource(candidate) : OpenVideoSource(candidate, IsBinkName(candidate), track);
        if (opened) {
            const MovieDecoder& decoder = Decoder();
            MoviePlayback& playback = Playback();
            playback.movieWidth = decoder.width;
            playback.movieHeight = decoder.height;
            playback.frameCount = decoder.frameCount;
            playback.rateNum = decoder.rateNum;
            playback.rateDen = decoder.rateDen;
            playback.pixelAspect = decoder.pixelAspect;
            playback.still = decoder.still;
            Log::InfoFormatted("movie: opened '%s' (%ux%u%s)", reinterpret_cast<const char*>(candidate.u8string().c_str()),
                               decoder.width, decoder.height, decoder.still ? ", still image" : "");
            return true;
        }
        Log::WarnFormatted("movie: cannot decode '%s'; trying the next source",
                           reinterpret_cast<const char*>(candidate.u8string().c_str()));
        CloseDecoder();
    }
    return false;
}

bool OpenRequestedMovie() {
    MovieRequest& request = Request();
    MoviePlayback& playback = Playback();
    if (!request.keepGameSounds)
        SuspendGameSounds();
    request.pending = false;
    const std::filesystem::path relative = RelativeMoviePath(request);
    Render::RetireMovieFrames();
    ResetMovieFormat(playback);
    CloseDecoder();
    if (relative.empty() || !OpenFirstSource(relative)) {
        if (!relative.empty())
            Log::WarnFormatted("movie: no source for '%s'", relative.string().c_str());
        playback.open = false;
        request.active = false;
        if (!request.keepGameSounds)
            ResumeGameSounds(true);
        return false;
    }
    SubtitleKey() = Subtitles::MovieKey(std::filesystem::path(request.name).filename().string());
    playback.open = true;
    playback.dueTime = ActiveSeconds();
    playback.frameDuration = static_cast<double>(playback.rateDen) / playback.rateNum;
    if (!playback.blankPresentDone)
        Render::RenderUIOnlyFrame({});
    playback.blankPresentDone = false;
    playback.startClock = static_cast<float>(EngineClockSeconds());
    Core::Clock::FreezeGameTime();
    return true;
}

// The current world's fade in from black after a movie (nothing without a world).
void SetScreenNode() {
    const bool firstGame = Core::CurrentGame() == 0;
    vur::ziz::RenderManagerNode::ShowScreenFade(0, 0.0f, firstGame ? 0.5f : 0.001f, firstGame ? 0.5f : 0.3f);
}

// Clears what the movie showed and stops it.
void EndMovie() {
    Text::ScreenText::Clear();
    Text::ScreenText::SetOpacity(1.0f);
    Captions().captionState = 0;
    StopMovie();
}

void FinishMovie(bool node) {
    MovieRequest& request = Request();
    request.stopRequested = false;
    if (!request.keepGameSounds)
        ResumeGameSounds(false);
    Playback().startClock = static_cast<float>(EngineClockSeconds());
    Core::Clock::UnfreezeGameTime();
    if (request.loop && !request.keepGameSounds)
        Audio::Session::PlayEventAt(nullptr, 2, LoopSkipSound, false);
    if (node)
        SetScreenNode();
}

// "UP_xxx1.bik" -> "UP_xxx2.bik" (the second part of a two-part upgrade movie); empty without one.
std::string SecondPartName(std::string_view name) {
    const std::size_t up = name.find("UP_");
    if (up == std::string_view::npos)
        return {};
    std::string part(name.substr(up));
    const std::size_t dot = part.find('.');
    if (dot == std::string::npos)
        return {};
    const std::size_t at = part.size() == 12 && dot > 0 ? dot - 1 : dot;
    return part.substr(0, at) + "2.bik";
}

bool ActionHeld(std::size_t action) {
    return Input::IsActionHeld(action);
}

void PerFrameStep(double dt, bool openedNow) {
    MovieRequest& request = Request();
    MoviePlayback& playback = Playback();
    const std::int32_t frameCount = playback.open ? static_cast<std::int32_t>(playback.frameCount) : -1;
    Text::ScreenTextTiming timing;
    timing.clockSeconds = ActiveSeconds();
    timing.nextFrame = playback.open ? playback.nextFrame : -1;
    timing.frameCount = frameCount;
    timing.frameRate = static_cast<float>(FrameRate());
    timing.valid = playback.open;
    Text::ScreenText::RunEffects(timing);
    const bool releaseSkip = request.releaseSkip;
    request.releaseSkip = false;
    request.highestFrame = std::max(request.highestFrame, playback.open ? playback.nextFrame : -1);
    if (playback.holdAtEnd) {
        playback.holdSeconds = static_cast<float>(frameCount / FrameRate());
        playback.holdAtEnd = false;
    }
    if (request.jumpToEnd && !request.stopRequested) {
        if (playback.open) {
            playback.presentation.pixels =
                SeekToFrame(playback.frameCount, playback.presentation.width, playback.presentation.height);
            playback.presentation.serial += 1;
            playback.presentation.pixelAspect = playback.pixelAspect;
        }
        playback.nextFrame = playback.shownFrame = frameCount;
    }
    const double rate = FrameRate();
    playback.holdFrame =
        playback.holdSeconds != -1.0f && rate > 0 ? static_cast<std::int32_t>(rate * playback.holdSeconds + 0.5) : -1;
    bool oneSecond = EngineClockSeconds() >= playback.startClock + 1.0;
    bool holding = false;
    if (frameCount < playback.holdFrame) {
        playback.holdFrame = -1;
        playback.holdSeconds = -1.0f;
    } else {
        holding = playback.holdFrame != -1 &&
                  (playback.nextFrame >= playback.holdFrame || playback.nextFrame < request.highestFrame);
    }
    const bool holdPath = UsesHoldToSkip();
    bool skip = false;
    bool node = request.screenNodeAfter;
    if (holdPath) {
        const double d = std::max(0.0, dt);
        request.holdProgress += !IsPaused() && Input::IsCancelHeld() ? d : -d;
        request.holdProgress = std::clamp(request.holdProgress, 0.0, 1.0);
        if (!openedNow)
            UpdateSkipPromptVisibility(d, !IsPaused() && Input::IsAnyInputActive());
        skip = request.holdProgress >= 1.0;
        if (skip)
            node = false;
    } else if (!IsIntroMovie(request.name) && !holding) {
        if (request.galleryMode) {
            skip = releaseSkip || ActionHeld(1) || ActionHeld(9);
            oneSecond = oneSecond || skip;
        } else {
            skip = releaseSkip || ActionHeld(0) || ActionHeld(9);
        }
    }
    if (request.stopRequested) {
        if (holdPath && skip)
            Input::SuppressHeldInputs();
        request.active = false;
        FinishMovie(node);
        return;
    }
    if (holdPath && skip) {
        Input::SuppressHeldInputs();
        request.active = false;
        EndMovie();
        FinishMovie(node);
        return;
    }
    if (!holdPath && request.skippable && oneSecond && skip) {
        request.active = false;
        EndMovie();
        FinishMovie(node);
        return;
    }
    if (holding) {
        // The effects on the clock wait while the picture is held; those on movie frames stand still anyway.
        Text::ScreenText::SuspendEffects(ActiveSeconds());
        SetMovieAudioPaused(true);
        PresentFrame();
        if (ActionHeld(0) || ActionHeld(9)) {
            Text::ScreenText::ResumeEffects(ActiveSeconds());
            SetHoldAtEnd(-1);
            const std::string second = SecondPartName(request.name);
            if (!second.empty()) {
                // The second part's frames continue the first part's on the effects' movie-frame clock.
                Text::ScreenText::FrameOffset() = frameCount;
                bool& permit = Core::MapScreenRecord().moviePermit;
                const bool permitted = std::exchange(permit, false);
                StopMovie();
                playback.blankPresentDone = true;
                Update(0.0);
                RequestMovie(second, false, false, false, -1);
                permit = permitted;
            }
        }
        return;
    }
    if (AdvanceFrame()) {
        UpdateCaptions();
        PresentFrame();
        return;
    }
    if (request.loop)
        return;
    if (request.holdLastFrame) {
        PresentFrame();
        return;
    }
    request.active = false;
    EndMovie();
    if (!request.keepGameSounds)
        ResumeGameSounds(true);
    playback.startClock = static_cast<float>(EngineClockSeconds());
    Core::Clock::UnfreezeGameTime();
    if (request.screenNodeAfter)
        SetScreenNode();
}

} // namespace

MoviePlayback& Playback() {
    static MoviePlayback playback;
    return playback;
}

bool IsPaused() {
    return !Core::IsAppActive() || (Menu::Controller().inGameMenuOpen && !Core::MapScreenRecord().mapMode);
}

double FrameRate() {
    const MoviePlayback& playback = Playback();
    if (!playback.open || playback.rateDen == 0)
        return -1.0;
    return static_cast<double>(playback.rateNum) / playback.rateDen;
}

double PlaybackSeconds() {
    const double rate = FrameRate();
    return rate > 0 ? Playback().nextFrame / rate : 0.0;
}

void SetHoldAtEnd(std::int32_t value) {
    MoviePlayback& playback = Playback();
    playback.holdFrame = -1;
    playback.holdSeconds = -1.0f;
    playback.holdAtEnd = value > 0;
}

void UpdateSkipPromptVisibility(double seconds, bool anyInputActive) {
    MovieRequest& request = Request();
    double shown = 0.0;
    if (anyInputActive) {
        request.promptTimer = 0.0;
        shown = seconds;
    } else {
        shown = std::min(2.0 - request.promptTimer, seconds);
        request.promptTimer = std::min(2.0, request.promptTimer + seconds);
    }
    request.promptAlpha = std::max(0.0, std::min(1.0, request.promptAlpha + shown / 0.1) - (seconds - shown) / 0.1);
}

void Update(double seconds) {
    if (!Core::IsAppActive())
        return;
    MovieRequest& request = Request();
    bool openedNow = false;
    if (request.pending) {
        if (!OpenRequestedMovie())
            return;
        openedNow = true;
    }
    if (request.active)
        PerFrameStep(openedNow ? 0.0 : seconds, openedNow);
}

bool AdvanceFrame() {
    MoviePlayback& playback = Playback();
    const bool paused = IsPaused();
    if (!playback.open)
        return false;
    SetMovieAudioPaused(paused);
    if (playback.still && playback.shownFrame != 0)
        return true;
    const MovieRequest& request = Request();
    if (!request.loop && playback.shownFrame == static_cast<std::int32_t>(playback.frameCount))
        return false;
    const double now = ActiveSeconds();
    if (paused || playback.dueTime + playback.frameDuration > now || playback.nextFrame == playback.holdFrame)
        return true;
    const double duration = playback.frameDuration;
    playback.presentation.pixels = nullptr;
    playback.presentation.pixels =
        CurrentFrame(playback.presentation.width, playback.presentation.height, playback.frameDuration);
    if (!playback.presentation.pixels) {
        if (request.loop)
            StopMovie();
        return false;
    }
    playback.presentation.serial += 1;
    playback.presentation.pixelAspect = playback.pixelAspect;
    playback.shownFrame = playback.nextFrame;
    if (playback.nextFrame < static_cast<std::int32_t>(playback.frameCount)) {
        playback.nextFrame += 1;
    } else if (request.loop && !playback.still) {
        playback.nextFrame = 1;
        if (!Decoder().codec) {
            StopMovie();
            return false;
        }
        if (!RewindDecoder()) {
            Log::Warn("movie-dec: loop rewind failed");
            StopMovie();
            return false;
        }
    }
    playback.dueTime += duration;
    return true;
}

void StopMovie() {
    Request().stopRequested = true;
    World::Streaming::MarkMovieStopped();
    MoviePlayback& playback = Playback();
    CloseDecoder();
    playback.open = false;
    ResetMovieFormat(playback);
    Render::RetireMovieFrames();
    playback.holdFrame = -1;
    playback.holdSeconds = -1.0f;
    if (Core::MapScreenRecord().moviePermit)
        Text::ScreenText::Clear();
}

void PresentFrame() {
    MoviePlayback& playback = Playback();
    const double rate = FrameRate();
    const double t = rate > 0 && playback.shownFrame != 0 ? (playback.shownFrame - 1) / rate : 0.0;
    std::vector<const Subtitles::Cue*>& cues = Subtitles::ActiveCues();
    cues.clear();
    const std::optional<Subtitles::Document>& document = Subtitles::LoadedDocument();
    if (document && Config::CurrentSettings().game.subtitlesEnabled) {
        const auto found = document->movieLines.find(SubtitleKey());
        if (found != document->movieLines.end())
            if (const Subtitles::Cue* cue = Subtitles::FindCue(found->second, t))
                cues.push_back(cue);
    }
    MovieImage& image = CurrentMovieImage();
    image.pixels = playback.presentation.pixels;
    image.width = playback.presentation.width;
    image.height = playback.presentation.height;
    image.frameIdentity = static_cast<std::uintptr_t>(playback.presentation.serial);
    image.aspect = playback.presentation.pixelAspect;
    Render::RenderUIOnlyFrame(&DrawOverlay, &playback.presentation);
}

} // namespace Engine::Movies
