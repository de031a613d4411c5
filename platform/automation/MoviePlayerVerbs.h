#pragma once
// Script verbs for the full-screen movie player:
//   playing [SECONDS]   waits on the real clock until the player shown topmost has opened its
//                       movie, then prints "playing ADDRESS"; fails when the movie cannot be
//                       opened or no player shows

namespace automation {

class ScriptRunner;

void registerMoviePlayerVerbs(ScriptRunner& runner);

}  // namespace automation
