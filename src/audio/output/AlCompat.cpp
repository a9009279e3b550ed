/*
 * Asks the OpenAL library, then the open device, then its context what they support, and keeps the
 * answers in AlCompat. The order is CheckLibrary, OpenAlDevice, ProbeDevice and, with the context
 * current, ProbeContext, which relies on the clock that ProbeDevice found. A missing required
 * extension makes the check return false with an error text; a missing optional one leaves its
 * field null, zero or false, and the Emulates methods read that. The functions at the end do the
 * arithmetic for emulated panning.
 */
#include "audio/output/AlCompat.h"

#include "core/Log.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace Engine::Audio::Output {

namespace {

std::mutex dispatchMutex;
AlDispatch installedDispatch = RealAlDispatch();

void* RealAlcProcAddress(ALCdevice* device, const ALCchar* name) {
    return alcGetProcAddress(device, name);
}

void* RealAlProcAddress(const ALchar* name) {
    return alGetProcAddress(name);
}

bool AlcExtension(const AlCompat& compat, ALCdevice* device, const char* name) {
    return compat.al.alcIsExtensionPresent(device, name) == ALC_TRUE;
}

bool AlExtension(const AlCompat& compat, const char* name) {
    return compat.al.alIsExtensionPresent(name) == AL_TRUE;
}

// OpenAL returns null when the string query fails, and a std::string must not be built from null.
std::string ExtensionText(const ALchar* text) {
    return text ? std::string(text) : std::string();
}

} // namespace

AlDispatch RealAlDispatch() {
    AlDispatch dispatch;
    dispatch.alcIsExtensionPresent = alcIsExtensionPresent;
    dispatch.alcGetProcAddress = RealAlcProcAddress;
    dispatch.alIsExtensionPresent = alIsExtensionPresent;
    dispatch.alGetProcAddress = RealAlProcAddress;
    dispatch.alGetEnumValue = alGetEnumValue;
    dispatch.alcGetIntegerv = alcGetIntegerv;
    dispatch.alSourcedSOFT = alSourcedSOFT;
    return dispatch;
}

// Hands out a copy, so a later InstallAlDispatch leaves tables already taken as they are.
AlDispatch CurrentAlDispatch() {
    std::lock_guard lock(dispatchMutex);
    return installedDispatch;
}

void InstallAlDispatch(const AlDispatch& dispatch) {
    std::lock_guard lock(dispatchMutex);
    installedDispatch = dispatch;
}

bool CheckLibrary(const AlCompat& compat, bool loopback, std::string& error) {
    if (!AlcExtension(compat, nullptr, "ALC_EXT_thread_local_context")) {
        error = "OpenAL thread-local contexts are unavailable";
        return false;
    }
    if (loopback && !AlcExtension(compat, nullptr, "ALC_SOFT_loopback")) {
        error = "OpenAL loopback rendering is unavailable";
        return false;
    }
    return true;
}

ALCdevice* OpenAlDevice(const AlCompat& compat, const std::string& name, bool loopback) {
    const ALCchar* requested = name.empty() ? nullptr : name.c_str();
    if (!loopback)
        return alcOpenDevice(requested);
    // No device exists yet, so the entry point is looked up with a null device; a failed lookup
    // gives the caller the same null as a failed open.
    const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        compat.al.alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    return open ? open(requested) : nullptr;
}

bool ProbeDevice(AlCompat& compat, ALCdevice* device, bool loopback, std::string& error) {
    Log::Write(Log::Debug,
               "audio output: ALC extensions: " + ExtensionText(alcGetString(device, ALC_EXTENSIONS)));
    if (!AlcExtension(compat, device, "ALC_EXT_EFX")) {
        error = "OpenAL environmental effects are unavailable";
        return false;
    }
    if (!loopback && AlcExtension(compat, device, "ALC_SOFT_reopen_device"))
        compat.reopen =
            reinterpret_cast<ReopenDeviceEntry>(compat.al.alcGetProcAddress(device, "alcReopenDeviceSOFT"));
    // Reopening is not needed: the output keeps a device as it is, and a disconnected one fails its
    // streams (OpenAL Soft 1.19 cannot reopen).
    if (!AlcExtension(compat, device, "ALC_EXT_disconnect")) {
        error = "OpenAL device connectivity and reconfiguration are unavailable";
        return false;
    }
    if (AlcExtension(compat, device, "ALC_SOFT_device_clock"))
        compat.clock = reinterpret_cast<LPALCGETINTEGER64VSOFT>(
            compat.al.alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    // The flag says only that the extension is offered; resetDevice is null if its lookup fails,
    // so it needs a test of its own.
    compat.hrtf = AlcExtension(compat, device, "ALC_SOFT_HRTF");
    if (compat.hrtf)
        compat.resetDevice =
            reinterpret_cast<LPALCRESETDEVICESOFT>(compat.al.alcGetProcAddress(device, "alcResetDeviceSOFT"));
    return true;
}

bool ProbeContext(AlCompat& compat, std::string& error) {
    Log::Write(Log::Debug, "audio output: AL extensions: " + ExtensionText(alGetString(AL_EXTENSIONS)));
    for (const char* required :
         {"AL_SOFT_source_spatialize", "AL_EXT_STEREO_ANGLES", "AL_EXT_source_distance_model",
          "AL_SOFT_deferred_updates", "AL_SOFT_source_latency"})
        if (!AlExtension(compat, required)) {
            error = "Required OpenAL source parameter extensions are unavailable";
            return false;
        }
    if (AlExtension(compat, "AL_SOFT_callback_buffer"))
        compat.bufferCallback =
            reinterpret_cast<BufferCallbackEntry>(compat.al.alGetProcAddress("alBufferCallbackSOFT"));
    // A scheduled start is given in device clock time, so without the clock from ProbeDevice
    // playAtTime stays null and starts are emulated even if the extension is there.
    if (compat.clock && AlExtension(compat, "AL_SOFT_source_start_delay"))
        compat.playAtTime =
            reinterpret_cast<PlayAtTimeEntry>(compat.al.alGetProcAddress("alSourcePlayAtTimeSOFT"));
    if (AlExtension(compat, "AL_SOFTX_hold_on_disconnect")) {
        const ALenum stopOnDisconnect = compat.al.alGetEnumValue("AL_STOP_SOURCES_ON_DISCONNECT_SOFT");
        if (stopOnDisconnect != 0) {
            // Clears any older error, so the test below judges only these calls. That test is
            // needed because alIsEnabled also answers AL_FALSE for a token it rejects.
            alGetError();
            alDisable(stopOnDisconnect);
            compat.holdOnDisconnect =
                alIsEnabled(stopOnDisconnect) == AL_FALSE && alGetError() == AL_NO_ERROR;
        }
    }
    if (AlExtension(compat, "AL_SOFTX_source_panning")) {
        compat.panningEnabledEnum = compat.al.alGetEnumValue("AL_PANNING_ENABLED_SOFT");
        compat.panEnum = compat.al.alGetEnumValue("AL_PAN_SOFT");
        // EmulatesPanning looks at panEnum alone, so an extension offered with only that token
        // known would pass for native; the probe fails instead.
        if (compat.panningEnabledEnum == 0 || compat.panEnum == 0) {
            error = "OpenAL native source panning is unavailable";
            return false;
        }
    }
    Log::Write(Log::Debug, std::string("audio output: callback buffers ") +
                               (compat.EmulatesCallbackBuffers() ? "emulated" : "native") +
                               ", source panning " + (compat.EmulatesPanning() ? "emulated" : "native") +
                               ", start delay " + (compat.EmulatesStartDelay() ? "emulated" : "native") +
                               ", reopen " + (compat.reopen ? "available" : "unavailable") +
                               ", hold on disconnect " + (compat.holdOnDisconnect ? "on" : "unavailable"));
    return true;
}

bool DeviceConnected(const AlCompat& compat, ALCdevice* device) {
    // Starts at 1, so a query that writes nothing counts as connected.
    ALCint connected = 1;
    compat.al.alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected != 0;
}

std::array<float, 3> PannedMonoPosition(float pan) {
    // Pan -1 to 1 becomes -90 to 90 degrees on a circle of radius 1, so the pan does not change
    // the distance. Pan 0 gives (0, 0, -1), straight ahead, and 0.5 gives about (0.707, 0,
    // -0.707). Nothing here clamps a pan outside the range.
    const double angle = static_cast<double>(pan) * std::numbers::pi / 2.0;
    return {static_cast<float>(std::sin(angle)), 0.0f, static_cast<float>(-std::cos(angle))};
}

std::array<float, 2> PannedStereoAngles(bool collapse, bool panning, float pan) {
    constexpr double side = std::numbers::pi / 6.0;
    // OpenAL's channel angles turn counter-clockwise (left is positive); the pan turns clockwise.
    const double turn = panning ? static_cast<double>(pan) * std::numbers::pi / 2.0 : 0.0;
    // In degrees: uncollapsed at pan 1 the turn is 90, so left goes from 30 to -60 and right from
    // -30 to -120; collapsed, both end at -90. With panning false the pan is ignored and the pair
    // stays at 30 and -30, or at 0 and 0.
    const double left = collapse ? 0.0 : side;
    const double right = collapse ? 0.0 : -side;
    return {static_cast<float>(left - turn), static_cast<float>(right - turn)};
}

} // namespace Engine::Audio::Output
