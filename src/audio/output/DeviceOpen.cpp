// Opening and closing the device, its information and its virtualization (HRTF) mode.
#include "audio/output/DeviceOperations.h"

#include <algorithm>
#include <limits>

namespace Engine::Audio::Output {

namespace {

// Runs before any OpenAL call is made. The upper bound on sourceLimit keeps its later cast to
// ALCint lossless, and activeSlotLimit, which may not exceed it, fits as well. A NUL inside the
// device name would end it early wherever it is read as a C string.
bool SettingsValid(const Settings& settings) {
    return settings.frequency >= 1 && settings.activeSlotLimit != 0 &&
           settings.sourceLimit >= settings.activeSlotLimit &&
           settings.sourceLimit <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) &&
           settings.streamFrames >= 1 && settings.streamFrames <= 65536 && settings.byteBudget != 0 &&
           settings.virtualizationMode >= 0 && settings.virtualizationMode <= 2 &&
           settings.deviceName.find('\0') == std::string::npos;
}

// Maps OpenAL's status to codes from 1 to 7, so a status value not listed here still yields a
// defined code, 7.
std::int32_t HrtfStatusCode(ALCint status) {
    switch (status) {
    case ALC_HRTF_DISABLED_SOFT:
        return 1;
    case ALC_HRTF_ENABLED_SOFT:
        return 2;
    case ALC_HRTF_DENIED_SOFT:
        return 3;
    case ALC_HRTF_REQUIRED_SOFT:
        return 4;
    case ALC_HRTF_HEADPHONES_DETECTED_SOFT:
        return 5;
    case ALC_HRTF_UNSUPPORTED_FORMAT_SOFT:
        return 6;
    default:
        return 7;
    }
}

// A null result becomes an empty string, since a std::string must not be built from a null
// pointer.
std::string AlcText(ALCdevice* device, ALCenum name) {
    const ALCchar* text = alcGetString(device, name);
    return text ? std::string(text) : std::string();
}

std::string AlText(ALenum name) {
    const ALchar* text = alGetString(name);
    return text ? std::string(text) : std::string();
}

} // namespace

// Builds name and value pairs closed by a single 0. The mode is a parameter of its own, so that
// ApplyVirtualizationMode can try a new one before it is stored in the device. Opening and
// resetting both use this list, so a reset asks for the same rate and source limits again.
std::vector<ALCint> ContextAttributes(const Device& device, std::int32_t mode) {
    std::vector<ALCint> attributes = {
        ALC_FREQUENCY,           device.settings.frequency,
        ALC_MAX_AUXILIARY_SENDS, 1,
        ALC_MONO_SOURCES,        static_cast<ALCint>(device.settings.sourceLimit),
        ALC_STEREO_SOURCES,      0};
    // A loopback device has no output format of its own, so the context has to be told one. It
    // must stay the format that OpenDevice asks about: stereo float.
    if (device.settings.loopback)
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_FLOAT_SOFT, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
    // Mode 0 leaves the choice to OpenAL, 1 asks for HRTF and 2 asks for it to be off.
    if (device.compat.hrtf)
        attributes.insert(attributes.end(), {ALC_HRTF_SOFT, mode == 0   ? ALC_DONT_CARE_SOFT
                                                            : mode == 1 ? ALC_TRUE
                                                                        : ALC_FALSE});
    attributes.push_back(0);
    return attributes;
}

// Each step relies on the ones before it. A failure returns with whatever was already opened still
// held in the device; ReleaseDevice tests the slot, the context and the device separately, so it
// can take down a partial opening.
bool OpenDevice(Device& device, const Settings& settings, std::string& error) {
    device.settings = settings;
    device.virtualizationMode = settings.virtualizationMode;
    if (!SettingsValid(settings)) {
        error = "Invalid audio output settings";
        return false;
    }
    device.compat.al = CurrentAlDispatch();
    if (!CheckLibrary(device.compat, settings.loopback, error))
        return false;
    device.device = OpenAlDevice(device.compat, settings.deviceName, settings.loopback);
    if (!device.device) {
        error = "Cannot open the OpenAL output device";
        return false;
    }
    if (!ProbeDevice(device.compat, device.device, settings.loopback, error))
        return false;
    // Asked before the context is created, so an unusable format gets its own error text. A
    // missing query function counts as unsupported.
    if (settings.loopback) {
        const auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            device.compat.al.alcGetProcAddress(device.device, "alcIsRenderFormatSupportedSOFT"));
        if (!supported || !supported(device.device, settings.frequency, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
            error = "Unsupported OpenAL loopback format";
            return false;
        }
    }
    const std::vector<ALCint> attributes = ContextAttributes(device, device.virtualizationMode);
    device.context = alcCreateContext(device.device, attributes.data());
    // The context becomes current for this thread only, so the al calls below, and later ones that
    // rely on it, must run on the same thread.
    if (!device.context || alcSetThreadContext(device.context) != ALC_TRUE) {
        error = "Cannot create the OpenAL output context";
        return false;
    }
    if (!ProbeContext(device.compat, error))
        return false;
    ALCint refresh = 0;
    ALCint frequency = 0;
    device.compat.al.alcGetIntegerv(device.device, ALC_REFRESH, 1, &refresh);
    device.compat.al.alcGetIntegerv(device.device, ALC_FREQUENCY, 1, &frequency);
    // Drops any error the two queries left. Their results start at 0, which the checks below treat
    // as not reported.
    alcGetError(device.device);
    // The requested frequency is only a hint to OpenAL, so the rate the device reports takes
    // precedence.
    device.frequency = frequency > 0 ? frequency : settings.frequency;
    // Frames per mixer update: 48000 Hz at 50 updates per second gives 960. Without a reported
    // refresh rate the period keeps its earlier value.
    if (refresh > 0)
        device.mixingPeriod = static_cast<std::uint32_t>(std::max(1, device.frequency / refresh));
    alDistanceModel(AL_NONE);
    // With this enabled OpenAL takes the distance model from each source and not from the
    // context-wide value set above.
    alEnable(AL_SOURCE_DISTANCE_MODEL);
    // OpenAL keeps an error until it is read, so an older one must be cleared here or the slot
    // check below would fail because of it.
    alGetError();
    alGenAuxiliaryEffectSlots(1, &device.environmentSlot);
    if (device.environmentSlot == 0 || alGetError() != AL_NO_ERROR) {
        error = "Cannot create the OpenAL environment bus";
        return false;
    }
    // Reserves up to the limits now, so that holding this many entries later needs no growth. A
    // source limit of 64 reserves 128 batch entries.
    device.voices.reserve(static_cast<std::size_t>(settings.activeSlotLimit));
    device.startBatch.reserve(static_cast<std::size_t>(settings.sourceLimit) * 2);
    device.startVoices.reserve(static_cast<std::size_t>(settings.sourceLimit));
    return true;
}

// Goes in reverse order of opening: sources and the effect slot need the current context, a
// context must not be current when it is destroyed, and a device cannot be closed while it still
// has contexts. Handles are cleared on the way, so a second call finds nothing left to release.
void ReleaseDevice(Device& device) {
    for (auto& [handle, voice] : device.voices)
        ReleaseVoice(voice);
    device.voices.clear();
    // ReleaseVoice sees only the voice, so the device-wide totals are reset here.
    device.bytesInUse = 0;
    device.activeSlotsInUse = 0;
    device.retiringCount = 0;
    if (device.environmentSlot != 0) {
        alDeleteAuxiliaryEffectSlots(1, &device.environmentSlot);
        device.environmentSlot = 0;
    }
    if (device.context) {
        alcSetThreadContext(nullptr);
        alcDestroyContext(device.context);
        device.context = nullptr;
    }
    if (device.device) {
        alcCloseDevice(device.device);
        device.device = nullptr;
    }
}

// Reads live values from OpenAL and needs the context current for the renderer and version texts.
// Fields of an extension the device lacks keep their defaults.
Information DescribeDevice(Device& device) {
    Information information;
    information.renderer = AlText(AL_RENDERER);
    information.version = AlText(AL_VERSION);
    ALCint frequency = 0;
    device.compat.al.alcGetIntegerv(device.device, ALC_FREQUENCY, 1, &frequency);
    information.frequency = frequency;
    // Sources still retiring count on top of the voices: 10 voices and 2 retiring sources give 12.
    information.sourcesInUse = device.voices.size() + device.retiringCount;
    information.virtualizationMode = device.virtualizationMode;
    if (device.compat.hrtf) {
        ALCint status = 0;
        device.compat.al.alcGetIntegerv(device.device, ALC_HRTF_STATUS_SOFT, 1, &status);
        information.hrtfStatus = HrtfStatusCode(status);
        ALCint on = 0;
        device.compat.al.alcGetIntegerv(device.device, ALC_HRTF_SOFT, 1, &on);
        information.hrtfOn = on != 0;
        information.hrtfName = AlcText(device.device, ALC_HRTF_SPECIFIER_SOFT);
        alcGetError(device.device);
    }
    // Passing the open device yields the name of that one device; a null device would yield a list
    // of names.
    information.deviceName = AlcText(
        device.device, device.compat.al.alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE
                           ? ALC_ALL_DEVICES_SPECIFIER
                           : ALC_DEVICE_SPECIFIER);
    // 1 means connected, 2 disconnected. Once the disconnected flag is set, the device is no
    // longer asked.
    information.connection = !device.disconnected && DeviceConnected(device.compat, device.device) ? 1 : 2;
    information.reopenAvailable = device.compat.reopen != nullptr;
    information.holdOnDisconnect = device.compat.holdOnDisconnect;
    information.bytesInUse = device.bytesInUse;
    information.activeSlotsInUse = device.activeSlotsInUse;
    information.activeSlotLimit = device.settings.activeSlotLimit;
    if (device.compat.clock) {
        // The query fills in the device clock and the latency together, in nanoseconds. The -1
        // values reveal a query that wrote nothing, and clearing the error first keeps an older
        // one from spoiling the result. A latency of 2500000 becomes 0.0025 seconds.
        ALCint64SOFT values[2] = {-1, -1};
        alcGetError(device.device);
        device.compat.clock(device.device, ALC_DEVICE_CLOCK_LATENCY_SOFT, 2, values);
        information.clockValid =
            alcGetError(device.device) == ALC_NO_ERROR && values[0] >= 0 && values[1] >= 0;
        if (information.clockValid) {
            information.deviceClock = static_cast<double>(values[0]) * 1e-9;
            information.latency = static_cast<double>(values[1]) * 1e-9;
        }
    }
    return information;
}

// Resets the open device with a full attribute list. The mode is stored only after success, so a
// failed change can be tried again and is not mistaken for the mode already set.
bool ApplyVirtualizationMode(Device& device, std::int32_t mode) {
    if (!device.compat.hrtf || !device.compat.resetDevice)
        return false;
    if (mode < 0 || mode > 2)
        return false;
    if (mode == device.virtualizationMode)
        return true;
    const std::vector<ALCint> attributes = ContextAttributes(device, mode);
    alcGetError(device.device);
    if (device.compat.resetDevice(device.device, attributes.data()) != ALC_TRUE ||
        alcGetError(device.device) != ALC_NO_ERROR)
        return false;
    device.virtualizationMode = mode;
    return true;
}

} // namespace Engine::Audio::Output
