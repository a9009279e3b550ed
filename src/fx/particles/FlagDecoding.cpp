/*
 * Turns a definition's two flag words into named switches for stepping, spawning and coloring, and
 * keeps no state. Each switch comes from single bits, with firstGame changing the result for wind
 * and ceiling. DecodeSpawnFlags builds on DecodeStepFlags, so a particle starts with the rotation
 * and phase state that its steps are switched on for.
 */
#include "fx/particles/Records.h"

namespace Engine::FX::Particles {

StepFlags DecodeStepFlags(const FlagWords& w) {
    StepFlags f;
    f.flutterRotation = w.Primary(12);
    f.extraRotation = w.Primary(28);
    f.spinDrag = w.Primary(12) && w.Extended(17);
    f.drag = w.Primary(13);
    f.flutter = w.Extended(20);
    f.acceleration = w.Extended(7);
    f.wind = w.firstGame || w.Extended(7);
    f.radiusOffset = w.Primary(31);
    f.floor = w.Primary(10);
    f.floorKills = w.Primary(29);
    // Outside game 0 a floor switches the ceiling off, so bits 10 and 11 together give the floor
    // alone.
    f.ceiling = w.Primary(11) && (w.firstGame || !w.Primary(10));
    f.ceilingKills = w.Primary(30);
    return f;
}

SpawnFlags DecodeSpawnFlags(const FlagWords& w, bool followSource, bool ownedSource) {
    const StepFlags step = DecodeStepFlags(w);
    SpawnFlags f;
    f.oneSize = w.Primary(2);
    // Any one of these four conditions is enough to stop the velocity.
    f.applyVelocity = !followSource && !ownedSource && !w.Primary(20) && !w.Primary(23);
    f.stickToTriangles = followSource;
    f.offsetAlongNormal = w.Primary(24);
    f.addEmitterVelocity = w.Extended(13);
    f.rotateVelocity = w.Extended(14);
    f.initRotation = step.flutterRotation;
    f.initExtraRotations = step.extraRotation;
    f.randomPhase = step.flutter;
    return f;
}

ColorFlags DecodeColorFlags(const FlagWords& w) {
    ColorFlags f;
    f.randomPick = w.Extended(21);
    f.oneFactor = w.Extended(22);
    f.bloodTint = w.Extended(23);
    f.fadeInScales = w.Primary(8);
    f.fadeOutScales = w.Primary(3);
    f.allChannels = w.Primary(1);
    f.fadeOutFromFirst = w.Extended(7) && w.Extended(8);
    return f;
}

} // namespace Engine::FX::Particles
