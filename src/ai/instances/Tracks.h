// The per-step run of an AI instance's five timed tracks: the timers count down by the step, and every
// track whose timer has run out runs from its resume node until it yields or ends.
//
// Statuses of a track's run: 0 yield (resume where the script stopped); 1 done for this step; 2, 4, 7
// ended (start again at the first node); 3 abort (the run fails); 5 run the same track again at once;
// 6 stop at once, leaving the resume node. A track whose function a native changed during a run that then
// yielded resumes in the function it was running; its new function starts once a run ends otherwise.
#pragma once

namespace Engine::AI {

struct Instance;

// Runs the instance's tracks for one step of Clock::Data().gameFrameDelta seconds; false only when a track
// aborted. The caller sets currentObject and selectedObject to the instance's object; the run sets
// worldA and worldB. True at once for null, without a model or with the model disabled.
bool RunInstanceTracks(Instance* instance);

} // namespace Engine::AI
