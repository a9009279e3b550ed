// Source parameters, the listener and the environment bus's reverb.
#include "audio/output/DeviceOperations.h"

#include <cmath>

namespace Engine::Audio::Output {

namespace {

bool Finite(float value) {
    return std::isfinite(value);
}

bool FiniteVector(const Vector3& vector) {
    return Finite(vector[0]) && Finite(vector[1]) && Finite(vector[2]);
}

// Filter gains may only cut, never boost. Both ends are allowed, so 0 (silent) and 1 (unchanged)
// pass.
bool UnitRange(const FilterGains& gains) {
    for (const float value : {gains.gain, gains.gainHF, gains.gainLF})
        if (!Finite(value) || value < 0.0f || value > 1.0f)
            return false;
    return true;
}

// Checks the parameters against a channel count before any OpenAL call is made, so that a refusal
// leaves the source as it was. NaN and infinity are refused in the vectors and in the float fields
// compared here.
bool ParametersValidFor(const SourceParameters& p, std::uint32_t channels) {
    if (p.spatialMode < 0 || p.spatialMode > 2 || p.collapseStereo < 0 || p.collapseStereo > 1)
        return false;
    // A stereo source may leave ListenerPanned mode only when it is collapsed to one point. With 2
    // channels, World mode and collapseStereo 0 is refused, and collapseStereo 1 passes; a mono
    // source passes with either.
    if (channels == 2 && p.spatialMode != SpatialMode::ListenerPanned && p.collapseStereo != 1)
        return false;
    if (!FiniteVector(p.position) || !FiniteVector(p.velocity))
        return false;
    if (!Finite(p.gain) || p.gain < 0.0f || !Finite(p.pitch) || p.pitch <= 0.0f)
        return false;
    if (p.distanceAttenuation < 0 || p.distanceAttenuation > 1)
        return false;
    // Equal distances are allowed: reference 1 with maximum 1 passes, reference 1 with maximum 0.5
    // does not.
    if (!Finite(p.referenceDistance) || p.referenceDistance <= 0.0f || !Finite(p.maximumDistance) ||
        p.maximumDistance < p.referenceDistance || !Finite(p.rolloffFactor) || p.rolloffFactor < 0.0f)
        return false;
    if (!UnitRange(p.directFilter) || !UnitRange(p.sendFilter))
        return false;
    // The pan is checked only while panning is enabled, so code that reads it has to look at
    // panningEnabled as well.
    if (p.panningEnabled &&
        (p.spatialMode != SpatialMode::ListenerPanned || !Finite(p.pan) || p.pan < -1.0f || p.pan > 1.0f))
        return false;
    return true;
}

// During a hand-over the same parameters go to both the voice and its retiring source, and the two
// may differ in channels. World mode without collapse suits a mono successor but not a stereo
// outgoing source, so the whole change is refused before either is touched.
bool ValidForVoice(const NativeVoice& voice, const SourceParameters& parameters) {
    if (!ParametersValidFor(parameters, voice.channels))
        return false;
    return !voice.retiring || !voice.retiring->stream ||
           ParametersValidFor(parameters, voice.retiring->channels);
}

bool Unfiltered(const FilterGains& gains) {
    return gains == FilterGains{1.0f, 1.0f, 1.0f};
}

// Creates the filter on first use and keeps its name in the voice, so later changes reuse the same
// object. The result depends on OpenAL's error flag, so the caller must clear the flag first.
bool ShapeFilter(ALuint& filter, const FilterGains& gains) {
    if (filter == 0)
        alGenFilters(1, &filter);
    // The type has to come first: a new filter has the null type, which has no band-pass
    // properties to set.
    alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_BANDPASS);
    alFilterf(filter, AL_BANDPASS_GAIN, gains.gain);
    alFilterf(filter, AL_BANDPASS_GAINHF, gains.gainHF);
    alFilterf(filter, AL_BANDPASS_GAINLF, gains.gainLF);
    return filter != 0 && alGetError() == AL_NO_ERROR;
}

// Emulated panning: a panned mono source in spatial mode 0 is spatialized at a point on the front half
// circle, moving with the listener so that OpenAL gives it no Doppler shift.
bool EmulatedMonoPan(const Device& device, const NativeVoice& voice, const SourceParameters& p) {
    return device.compat.EmulatesPanning() && p.panningEnabled && voice.channels == 1 &&
           p.spatialMode == SpatialMode::ListenerPanned;
}

// Writes a full set of parameters to one source. The filters are shaped first, so a failure there
// returns before any property of the source has changed. The caller has already validated the
// parameters and holds the updates deferred.
bool ApplyToVoice(Device& device, NativeVoice& voice, const SourceParameters& p) {
    // Drops an error left by earlier calls, which would otherwise be taken for a failure of this
    // change.
    alGetError();
    if (!Unfiltered(p.directFilter) && !ShapeFilter(voice.directFilter, p.directFilter))
        return false;
    // A send gain of 0 means no send at all, so there is no filter to prepare. The test matches
    // the one that attaches the send below.
    if (p.sendFilter.gain != 0.0f && !ShapeFilter(voice.sendFilter, p.sendFilter))
        return false;
    const ALuint source = voice.source;
    const bool panned = EmulatedMonoPan(device, voice, p);
    const bool collapse = p.collapseStereo == 1;
    // Outside World mode the position is an offset from the listener, not a place in the world.
    alSourcei(source, AL_SOURCE_RELATIVE, p.spatialMode != SpatialMode::World ? AL_TRUE : AL_FALSE);
    // ListenerPanned sources normally bypass spatialization. An emulated mono pan needs it,
    // because its pan is expressed as a position.
    alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, p.spatialMode != SpatialMode::ListenerPanned || panned);
    if (device.compat.EmulatesPanning()) {
        const std::array<float, 2> angles = PannedStereoAngles(collapse, p.panningEnabled, p.pan);
        alSourcefv(source, AL_STEREO_ANGLES, angles.data());
    } else {
        // The angles are in radians, left channel first: 0.5235988 is 30 degrees, so the channels
        // sit 30 degrees to either side. Collapsed, both sit at 0, straight ahead.
        const float angles[2] = {collapse ? 0.0f : 0.5235988f, collapse ? 0.0f : -0.5235988f};
        alSourcefv(source, AL_STEREO_ANGLES, angles);
        alSourcei(source, device.compat.panningEnabledEnum, p.panningEnabled ? AL_TRUE : AL_FALSE);
        // Writes 0 while panning is off, so that no earlier or unchecked pan stays on the source.
        alSourcef(source, device.compat.panEnum, p.panningEnabled ? p.pan : 0.0f);
    }
    // An emulated pan replaces the caller's position and velocity. Its mode is ListenerPanned, so
    // the source is listener relative and both values must be in listener space.
    if (panned) {
        const Vector3 position = PannedMonoPosition(p.pan);
        const Vector3 velocity = ListenerVelocityInListenerSpace(device.listener);
        alSourcefv(source, AL_POSITION, position.data());
        alSourcefv(source, AL_VELOCITY, velocity.data());
    } else {
        alSourcefv(source, AL_POSITION, p.position.data());
        alSourcefv(source, AL_VELOCITY, p.velocity.data());
    }
    // Collapsed channels come from the same point and add up, so each gets half the gain. With a
    // gain of 0.8, two identical channels at 0.4 sum to 0.8 again.
    alSourcef(source, AL_GAIN, collapse ? p.gain * 0.5f : p.gain);
    alSourcef(source, AL_PITCH, p.pitch);
    // The position of an emulated pan only sets a direction, so its distance must not change the
    // loudness.
    alSourcei(source, AL_DISTANCE_MODEL,
              p.distanceAttenuation == 1 && !panned ? AL_INVERSE_DISTANCE_CLAMPED : AL_NONE);
    alSourcef(source, AL_REFERENCE_DISTANCE, p.referenceDistance);
    alSourcef(source, AL_MAX_DISTANCE, p.maximumDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, p.rolloffFactor);
    // Attached again on every change, because a source takes over a filter's settings when it is
    // attached and does not follow later edits of the filter object.
    alSourcei(source, AL_DIRECT_FILTER,
              Unfiltered(p.directFilter) ? AL_FILTER_NULL : static_cast<ALint>(voice.directFilter));
    // Without a send the source is detached from the environment slot, which also ends a send set
    // earlier.
    const bool send = p.sendFilter.gain != 0.0f;
    alSource3i(source, AL_AUXILIARY_SEND_FILTER,
               send ? static_cast<ALint>(device.environmentSlot) : static_cast<ALint>(AL_EFFECTSLOT_NULL), 0,
               send && !Unfiltered(p.sendFilter) ? static_cast<ALint>(voice.sendFilter) : AL_FILTER_NULL);
    // One check covers all the writes above, since OpenAL keeps the first error until it is read.
    if (alGetError() != AL_NO_ERROR)
        return false;
    // Recorded only after success. ApplyListener later reads these parameters to find the voices
    // with an emulated pan.
    voice.parameters = p;
    return true;
}

// Keeps both halves of a hand-over sounding alike: the outgoing source still plays out its queue
// while the successor takes over.
bool ApplyToVoiceAndRetiring(Device& device, NativeVoice& voice, const SourceParameters& parameters) {
    bool ok = ApplyToVoice(device, voice, parameters);
    if (ok && voice.retiring && voice.retiring->stream)
        ok = ApplyToVoice(device, *voice.retiring, parameters);
    return ok;
}

bool InRange(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// Holds every value to the EAX reverb limits before an effect object is created. The two pan
// vectors are only checked for being finite, not for their length.
bool EnvironmentValid(const EnvironmentParameters& e) {
    return FiniteVector(e.reflectionsPan) && FiniteVector(e.lateReverbPan) &&
           InRange(e.density, AL_EAXREVERB_MIN_DENSITY, AL_EAXREVERB_MAX_DENSITY) &&
           InRange(e.diffusion, AL_EAXREVERB_MIN_DIFFUSION, AL_EAXREVERB_MAX_DIFFUSION) &&
           InRange(e.gain, AL_EAXREVERB_MIN_GAIN, AL_EAXREVERB_MAX_GAIN) &&
           InRange(e.gainHF, AL_EAXREVERB_MIN_GAINHF, AL_EAXREVERB_MAX_GAINHF) &&
           InRange(e.gainLF, AL_EAXREVERB_MIN_GAINLF, AL_EAXREVERB_MAX_GAINLF) &&
           InRange(e.decayTime, AL_EAXREVERB_MIN_DECAY_TIME, AL_EAXREVERB_MAX_DECAY_TIME) &&
           InRange(e.decayHFRatio, AL_EAXREVERB_MIN_DECAY_HFRATIO, AL_EAXREVERB_MAX_DECAY_HFRATIO) &&
           InRange(e.decayLFRatio, AL_EAXREVERB_MIN_DECAY_LFRATIO, AL_EAXREVERB_MAX_DECAY_LFRATIO) &&
           InRange(e.reflectionsGain, AL_EAXREVERB_MIN_REFLECTIONS_GAIN, AL_EAXREVERB_MAX_REFLECTIONS_GAIN) &&
           InRange(e.reflectionsDelay, AL_EAXREVERB_MIN_REFLECTIONS_DELAY,
                   AL_EAXREVERB_MAX_REFLECTIONS_DELAY) &&
           InRange(e.lateReverbGain, AL_EAXREVERB_MIN_LATE_REVERB_GAIN, AL_EAXREVERB_MAX_LATE_REVERB_GAIN) &&
           InRange(e.lateReverbDelay, AL_EAXREVERB_MIN_LATE_REVERB_DELAY,
                   AL_EAXREVERB_MAX_LATE_REVERB_DELAY) &&
           InRange(e.echoTime, AL_EAXREVERB_MIN_ECHO_TIME, AL_EAXREVERB_MAX_ECHO_TIME) &&
           InRange(e.echoDepth, AL_EAXREVERB_MIN_ECHO_DEPTH, AL_EAXREVERB_MAX_ECHO_DEPTH) &&
           InRange(e.modulationTime, AL_EAXREVERB_MIN_MODULATION_TIME, AL_EAXREVERB_MAX_MODULATION_TIME) &&
           InRange(e.modulationDepth, AL_EAXREVERB_MIN_MODULATION_DEPTH, AL_EAXREVERB_MAX_MODULATION_DEPTH) &&
           InRange(e.airAbsorptionGainHF, AL_EAXREVERB_MIN_AIR_ABSORPTION_GAINHF,
                   AL_EAXREVERB_MAX_AIR_ABSORPTION_GAINHF) &&
           InRange(e.hfReference, AL_EAXREVERB_MIN_HFREFERENCE, AL_EAXREVERB_MAX_HFREFERENCE) &&
           InRange(e.lfReference, AL_EAXREVERB_MIN_LFREFERENCE, AL_EAXREVERB_MAX_LFREFERENCE) &&
           InRange(e.roomRolloffFactor, AL_EAXREVERB_MIN_ROOM_ROLLOFF_FACTOR,
                   AL_EAXREVERB_MAX_ROOM_ROLLOFF_FACTOR) &&
           e.decayHFLimit >= AL_EAXREVERB_MIN_DECAY_HFLIMIT &&
           e.decayHFLimit <= AL_EAXREVERB_MAX_DECAY_HFLIMIT;
}

// A unit vector of at least 1e-12 length before normalising; false otherwise.
bool Normalised(Vector3& vector) {
    // Computed in double because squares overflow float early: a component of 1e30 squares to
    // 1e60, far above float's maximum of about 3.4e38.
    const double length =
        std::sqrt(static_cast<double>(vector[0]) * vector[0] + static_cast<double>(vector[1]) * vector[1] +
                  static_cast<double>(vector[2]) * vector[2]);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length >= 1e-12))
        return false;
    for (float& component : vector)
        component = static_cast<float>(component / length);
    return true;
}

// The order of the arguments sets the sign. Forward (0, 0, -1) crossed with up (0, 1, 0) gives (1,
// 0, 0), the listener's right.
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

// False can also come from the rescheduling at the end, when the new parameters are already in
// force.
bool ApplyParameters(Device& device, Handle handle, const SourceParameters& parameters) {
    NativeVoice* voice = FindVoice(device, handle);
    if (!voice || !ValidForVoice(*voice, parameters))
        return false;
    // Holds the changes back so that the mixer takes them over together and never plays a
    // half-changed source. The matching alProcessUpdatesSOFT must run on failure too, or updates
    // would stay held.
    alDeferUpdatesSOFT();
    const bool applied = ApplyToVoiceAndRetiring(device, *voice, parameters);
    alProcessUpdatesSOFT();
    if (!applied || alGetError() != AL_NO_ERROR)
        return false;
    if (const auto group = voice->stream->group)
        return RescheduleGroup(device, *group);
    return true;
}

// Validates the whole batch before applying the first update. The size check must come first,
// because GroupCapacity is also the length of the voices array. An empty batch is refused.
bool ApplyParameterBatch(Device& device, std::span<const ParameterUpdate> updates) {
    if (updates.empty() || updates.size() > GroupCapacity)
        return false;
    std::array<NativeVoice*, GroupCapacity> voices{};
    for (std::size_t i = 0; i < updates.size(); ++i) {
        voices[i] = FindVoice(device, updates[i].handle);
        if (!voices[i] || !ValidForVoice(*voices[i], updates[i].parameters))
            return false;
        // A handle may appear once per batch. With handles 5, 7, 5 the third is compared with the
        // first and the batch is refused.
        for (std::size_t j = 0; j < i; ++j)
            if (updates[j].handle == updates[i].handle)
                return false;
    }
    // One deferred block spans all the updates, so that they are heard at the same moment.
    alDeferUpdatesSOFT();
    bool applied = true;
    for (std::size_t i = 0; i < updates.size() && applied; ++i)
        applied = ApplyToVoiceAndRetiring(device, *voices[i], updates[i].parameters);
    alProcessUpdatesSOFT();
    if (!applied || alGetError() != AL_NO_ERROR)
        return false;
    // Runs after every update is applied, so a group with several members in the batch is
    // rescheduled from their final parameters.
    for (std::size_t i = 0; i < updates.size(); ++i)
        if (const auto group = voices[i]->stream->group)
            if (!RescheduleGroup(device, *group))
                return false;
    return true;
}

// Checks the listener and makes its axes perpendicular unit vectors before it reaches OpenAL. A
// gain of 0 is valid and mutes the output.
bool ApplyListener(Device& device, const ListenerParameters& listener) {
    if (!FiniteVector(listener.position) || !FiniteVector(listener.velocity) ||
        !FiniteVector(listener.forward) || !FiniteVector(listener.up) || !Finite(listener.gain) ||
        listener.gain < 0.0f)
        return false;
    Vector3 forward = listener.forward;
    Vector3 up = listener.up;
    if (!Normalised(forward) || !Normalised(up))
        return false;
    // Parallel or opposite forward and up vectors have a cross product of zero, which cannot be
    // normalised, so such a listener is refused.
    Vector3 side = Cross(forward, up);
    if (!Normalised(side))
        return false;
    // Tilts up until it is perpendicular to forward. Forward (0, 0, -1) with up (0, 0.6, -0.8)
    // gives side (1, 0, 0) and up (0, 1, 0). Side and forward are perpendicular unit vectors, so
    // the result needs no normalising.
    up = Cross(side, forward);
    const ListenerParameters next{listener.position, listener.velocity, forward, up, listener.gain};
    alGetError();
    alDeferUpdatesSOFT();
    alListenerfv(AL_POSITION, listener.position.data());
    alListenerfv(AL_VELOCITY, listener.velocity.data());
    const float orientation[6] = {forward[0], forward[1], forward[2], up[0], up[1], up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, listener.gain);
    // Emulated pans move with the listener.
    const Vector3 velocity = ListenerVelocityInListenerSpace(next);
    // The velocity comes from the new listener, as device.listener still holds the old one here.
    // Retiring sources are still audible and are updated too; the pointer is null for a voice
    // without one.
    for (auto& [handle, voice] : device.voices)
        for (NativeVoice* each : {&voice, voice.retiring.get()})
            if (each && each->stream && EmulatedMonoPan(device, *each, each->parameters))
                alSourcefv(each->source, AL_VELOCITY, velocity.data());
    alProcessUpdatesSOFT();
    if (alGetError() != AL_NO_ERROR)
        return false;
    // Stored only once OpenAL has accepted it, because ApplyToVoice derives the velocity of later
    // emulated pans from it. It must also precede the rescheduling, so that anything reading it
    // there sees the new listener.
    device.listener = next;
    return RescheduleChains(device);
}

// Builds a temporary reverb effect, loads it into the environment slot and deletes it. The slot is
// not touched until the effect is complete, so refused values leave the previous reverb playing.
bool ApplyEnvironment(Device& device, const EnvironmentParameters& e) {
    alGetError();
    // Turning the reverb off empties the slot but keeps it, so sources stay attached to it. The
    // other fields are not checked in this case.
    if (!e.enabled) {
        alAuxiliaryEffectSloti(device.environmentSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        return alGetError() == AL_NO_ERROR;
    }
    if (!EnvironmentValid(e))
        return false;
    ALuint effect = 0;
    alGenEffects(1, &effect);
    // The type must be set before the values, since a new effect has the null type and would
    // reject them.
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    alEffectf(effect, AL_EAXREVERB_DENSITY, e.density);
    alEffectf(effect, AL_EAXREVERB_DIFFUSION, e.diffusion);
    alEffectf(effect, AL_EAXREVERB_GAIN, e.gain);
    alEffectf(effect, AL_EAXREVERB_GAINHF, e.gainHF);
    alEffectf(effect, AL_EAXREVERB_GAINLF, e.gainLF);
    alEffectf(effect, AL_EAXREVERB_DECAY_TIME, e.decayTime);
    alEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, e.decayHFRatio);
    alEffectf(effect, AL_EAXREVERB_DECAY_LFRATIO, e.decayLFRatio);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, e.reflectionsGain);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, e.reflectionsDelay);
    alEffectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, e.reflectionsPan.data());
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, e.lateReverbGain);
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, e.lateReverbDelay);
    alEffectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, e.lateReverbPan.data());
    alEffectf(effect, AL_EAXREVERB_ECHO_TIME, e.echoTime);
    alEffectf(effect, AL_EAXREVERB_ECHO_DEPTH, e.echoDepth);
    alEffectf(effect, AL_EAXREVERB_MODULATION_TIME, e.modulationTime);
    alEffectf(effect, AL_EAXREVERB_MODULATION_DEPTH, e.modulationDepth);
    alEffectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, e.airAbsorptionGainHF);
    alEffectf(effect, AL_EAXREVERB_HFREFERENCE, e.hfReference);
    alEffectf(effect, AL_EAXREVERB_LFREFERENCE, e.lfReference);
    alEffectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, e.roomRolloffFactor);
    alEffecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, e.decayHFLimit);
    bool ok = alGetError() == AL_NO_ERROR;
    if (ok) {
        // Loading copies the effect's settings into the slot, which is why the effect object can
        // be deleted right after.
        alAuxiliaryEffectSloti(device.environmentSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
        ok = alGetError() == AL_NO_ERROR;
    }
    // Reached on failure as well, so no effect object is left behind. The error flag is then
    // cleared so that the deletion cannot affect a later check; the result is already in ok.
    alDeleteEffects(1, &effect);
    alGetError();
    return ok;
}

} // namespace Engine::Audio::Output
