#pragma once
// Script verbs of the video manager's demos:
//   makecopy [SECONDS]   confirms the editor's name alert, waits on the real clock until the copy
//       is made and the editor has closed, then prints the copy's path; fails unless the video
//       manager lists it. A confirmation that starts no copy fails at once. Failures name the tip
//       the editor showed, which says why.
//   turned [SECONDS]   confirms the editor's quarter turns (its "完成"), waits on the real clock
//       until the turned movie has replaced the recording (the editor closes at once and turns it
//       behind), then prints the recording's path and angle; fails unless the angle changed
//   playpage "ADDRESS" ["TITLE"]   opens a server video without a key as the lists do: the
//       web-page player presented over what shows (an ADDRESS without a scheme is a path on the
//       app's server), waits on the real clock until the page's video shows its first picture and
//       prints its address, failing when it cannot be played

namespace automation {
class ScriptRunner;
}

void registerLibraryDemoVerbs(automation::ScriptRunner& runner);
