/*
 * Replaces part of the engine's OpenAL call table with functions that count the call, then answer
 * it themselves or pass it to the real table. These are plain C function pointers with no user
 * argument, so they share one process-wide state, which the constructor resets for each guard. A
 * test turns the special answers on through Options and Disconnect, and reads the recorded starts
 * and offsets back as copies.
 */
#include "support/FakeAlDispatch.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace Karnwick::Testing {
namespace {

using Engine::Audio::Output::AlDispatch;

// The mutex covers the two record lists, which the fake calls append to and the getters copy. The
// flag and the counter are atomics, so they are used without it.
struct FakeState {
    std::mutex mutex;
    AlDispatch real;
    bool startDelay = false;
    std::atomic<bool> disconnected{false};
    std::atomic<std::uint64_t> calls{0};
    std::vector<FakeAlDispatch::TimedStart> timedStarts;
    std::vector<FakeAlDispatch::OffsetSet> offsets;
};

FakeState& State() {
    static FakeState state;
    return state;
}

// Reached through the address that FakeAlGetProcAddress hands out, and not included in Calls. The
// inner scope releases the lock before the source is started.
void FakePlayAtTime(ALuint source, ALint64SOFT clock) {
    {
        std::lock_guard lock(State().mutex);
        State().timedStarts.push_back({source, clock});
    }
    // The installed library cannot wait for the time: the source starts now.
    alSourcePlay(source);
}

ALCboolean FakeAlcIsExtensionPresent(ALCdevice* device, const ALCchar* name) {
    ++State().calls;
    return State().real.alcIsExtensionPresent(device, name);
}

void* FakeAlcGetProcAddress(ALCdevice* device, const ALCchar* name) {
    ++State().calls;
    return State().real.alcGetProcAddress(device, name);
}

ALboolean FakeAlIsExtensionPresent(const ALchar* name) {
    ++State().calls;
    // The extension query and the function lookup depend on the same option, so a caller sees both
    // or is left with the library's own answers.
    if (State().startDelay && std::strcmp(name, "AL_SOFT_source_start_delay") == 0)
        return AL_TRUE;
    return State().real.alIsExtensionPresent(name);
}

void* FakeAlGetProcAddress(const ALchar* name) {
    ++State().calls;
    if (State().startDelay && std::strcmp(name, "alSourcePlayAtTimeSOFT") == 0)
        return reinterpret_cast<void*>(&FakePlayAtTime);
    return State().real.alGetProcAddress(name);
}

ALenum FakeAlGetEnumValue(const ALchar* name) {
    ++State().calls;
    return State().real.alGetEnumValue(name);
}

void FakeAlcGetIntegerv(ALCdevice* device, ALCenum parameter, ALCsizei size, ALCint* values) {
    ++State().calls;
    // The size check guards the write to values[0]. Until Disconnect is called, the query reaches
    // the real device.
    if (parameter == ALC_CONNECTED && size >= 1 && State().disconnected.load()) {
        values[0] = 0;
        return;
    }
    State().real.alcGetIntegerv(device, parameter, size, values);
}

void FakeAlSourcedSOFT(ALuint source, ALenum parameter, ALdouble value) {
    ++State().calls;
    // Each sample offset is recorded before the sign is looked at: -480 is recorded and goes no
    // further, 480 is recorded and also set on the real source.
    if (parameter == AL_SAMPLE_OFFSET) {
        {
            std::lock_guard lock(State().mutex);
            State().offsets.push_back({source, value});
        }
        // The installed library takes no lead-in: a negative offset leaves the source at its start.
        if (value < 0.0)
            return;
    }
    State().real.alSourcedSOFT(source, parameter, value);
}

} // namespace

FakeAlDispatch::FakeAlDispatch(Options options) {
    FakeState& state = State();
    {
        std::lock_guard lock(state.mutex);
        // The fakes forward through this table, so it is filled before they are installed.
        state.real = Engine::Audio::Output::RealAlDispatch();
        state.startDelay = options.startDelay;
        state.timedStarts.clear();
        state.offsets.clear();
    }
    state.disconnected = false;
    state.calls = 0;
    // Entries that are not assigned below keep AlDispatch's own defaults.
    AlDispatch fake;
    fake.alcIsExtensionPresent = FakeAlcIsExtensionPresent;
    fake.alcGetProcAddress = FakeAlcGetProcAddress;
    fake.alIsExtensionPresent = FakeAlIsExtensionPresent;
    fake.alGetProcAddress = FakeAlGetProcAddress;
    fake.alGetEnumValue = FakeAlGetEnumValue;
    fake.alcGetIntegerv = FakeAlcGetIntegerv;
    fake.alSourcedSOFT = FakeAlSourcedSOFT;
    Engine::Audio::Output::InstallAlDispatch(fake);
}

FakeAlDispatch::~FakeAlDispatch() {
    // Only the call table is put back; the shared state stays as it is until the next guard resets
    // it.
    Engine::Audio::Output::InstallAlDispatch(Engine::Audio::Output::RealAlDispatch());
}

void FakeAlDispatch::Disconnect() {
    State().disconnected = true;
}

std::uint64_t FakeAlDispatch::Calls() const {
    return State().calls.load();
}

std::vector<FakeAlDispatch::TimedStart> FakeAlDispatch::TimedStarts() const {
    std::lock_guard lock(State().mutex);
    // The copy is made while the lock is held, so a fake call cannot change the list halfway
    // through.
    return State().timedStarts;
}

std::vector<FakeAlDispatch::OffsetSet> FakeAlDispatch::Offsets() const {
    std::lock_guard lock(State().mutex);
    return State().offsets;
}

} // namespace Karnwick::Testing
