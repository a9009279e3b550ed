// What the installed OpenAL offers, asked at run time: the one place that knows the extensions the output
// uses. It opens the device, checks the extensions the output cannot do without, takes the entry points of
// the optional ones, and says which paths the output emulates where an extension is absent (OpenAL Soft
// 1.19 has no callback buffers, source panning, start delay, device reopening or hold on disconnect):
// - callback buffers: the device thread's pump moves ring frames through the stream's mixer callback into
//   four small buffers queued on the source;
// - source panning: a mono source pans as a spatialized listener-relative point on the front half circle,
//   a stereo source by turning its two channel angles;
// - start delay: the device thread starts a scheduled source itself at the first mixing boundary at or
//   after the time its anchor reaches;
// - reopening and hold on disconnect: not needed; a disconnected device fails its streams.
#pragma once

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <array>
#include <string>

namespace Engine::Audio::Output {

// The ALC and AL calls whose answers depend on the implementation's extensions or on the device's
// state. The output makes them only through this table, so that a test can stand in for what the
// installed OpenAL cannot do (a device that disconnects, a start at a device-clock time).
struct AlDispatch {
    ALCboolean (*alcIsExtensionPresent)(ALCdevice* device, const ALCchar* name) = nullptr;
    void* (*alcGetProcAddress)(ALCdevice* device, const ALCchar* name) = nullptr;
    ALboolean (*alIsExtensionPresent)(const ALchar* name) = nullptr;
    void* (*alGetProcAddress)(const ALchar* name) = nullptr;
    ALenum (*alGetEnumValue)(const ALchar* name) = nullptr;
    void (*alcGetIntegerv)(ALCdevice* device, ALCenum parameter, ALCsizei size, ALCint* values) = nullptr;
    // Fractional sample offsets of sources.
    void (*alSourcedSOFT)(ALuint source, ALenum parameter, ALdouble value) = nullptr;

    bool operator==(const AlDispatch&) const = default;
};

// The installed library's own calls.
AlDispatch RealAlDispatch();
// The table a device takes when it opens; the real one unless a test installed another.
AlDispatch CurrentAlDispatch();
void InstallAlDispatch(const AlDispatch& dispatch);

// Entry points of extensions newer than the installed headers.
using ReopenDeviceEntry = ALCboolean (*)(ALCdevice* device, const ALCchar* name, const ALCint* attributes);
using PlayAtTimeEntry = void (*)(ALuint source, ALint64SOFT startNanoseconds);
using BufferCallback = ALsizei (*)(ALvoid* user, ALvoid* samples, ALsizei bytes);
using BufferCallbackEntry = void (*)(ALuint buffer, ALenum format, ALsizei rate, BufferCallback callback,
                                     ALvoid* user);

// What the open device and its context offer.
struct AlCompat {
    AlDispatch al;
    ReopenDeviceEntry reopen = nullptr;           // never for loopback
    LPALCGETINTEGER64VSOFT clock = nullptr;       // device clock and latency
    PlayAtTimeEntry playAtTime = nullptr;         // null: scheduled starts are emulated
    BufferCallbackEntry bufferCallback = nullptr; // null: callback streams are fed by the pump
    LPALCRESETDEVICESOFT resetDevice = nullptr;
    bool hrtf = false;
    bool holdOnDisconnect = false;
    ALenum panningEnabledEnum = 0; // both 0: panning is emulated
    ALenum panEnum = 0;

    bool EmulatesCallbackBuffers() const { return bufferCallback == nullptr; }
    bool EmulatesPanning() const { return panEnum == 0; }
    bool EmulatesStartDelay() const { return playAtTime == nullptr; }
};

// Opening, in the order of the checks; each false sets the error text.
// Before a device exists: thread-local contexts (and, for loopback, loopback rendering).
bool CheckLibrary(const AlCompat& compat, bool loopback, std::string& error);
// Opens the output or loopback device; the name is empty for the system default. Null when it fails.
ALCdevice* OpenAlDevice(const AlCompat& compat, const std::string& name, bool loopback);
// The device's extensions: environmental effects and disconnection required; reopening, the clock and
// HRTF taken when offered. Logs the device's extension string at debug level.
bool ProbeDevice(AlCompat& compat, ALCdevice* device, bool loopback, std::string& error);
// The current context's extensions: the source extensions the output cannot emulate required; start
// delay, hold on disconnect, panning and callback buffers taken when offered. Logs the context's
// extension string and the emulated paths at debug level.
bool ProbeContext(AlCompat& compat, std::string& error);

// The device's ALC_CONNECTED flag through the dispatch: false once the device is gone.
bool DeviceConnected(const AlCompat& compat, ALCdevice* device);

// Emulated panning in spatial mode 0: pan -1 (left) to 1 (right) is an angle of up to 90 degrees.
// A mono source sits at (sin a, 0, -cos a) relative to the listener.
std::array<float, 3> PannedMonoPosition(float pan);
// A stereo source's two channel angles (counter-clockwise, radians), turned by the pan; collapsed ones
// both start at the front.
std::array<float, 2> PannedStereoAngles(bool collapse, bool panning, float pan);

} // namespace Engine::Audio::Output
