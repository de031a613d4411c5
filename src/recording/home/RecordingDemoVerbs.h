#pragma once
// Script verbs of the recording demos:
//   stored [SECONDS]   waits on the real clock until the last recording has been stored, then
//       prints the movie's path and its "localVideos" row

namespace automation {
class ScriptRunner;
}

void registerRecordingDemoVerbs(automation::ScriptRunner& runner);
