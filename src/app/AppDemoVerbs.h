#pragma once
// Script verbs of the demos about the app as a whole:
//   leavestart   leaves what a start shows over the tabs as a user would: the guide (swiped to its
//       last page, then its button), a launch poster (its skip button) and the update offer
//       (declined, or confirmed when it is forced)
//   picturesdone [SECONDS]   waits on the real clock until no picture the pages asked for by
//       address is still being read from the cache or fetched

namespace automation {
class ScriptRunner;
}

void registerAppDemoVerbs(automation::ScriptRunner& runner);
