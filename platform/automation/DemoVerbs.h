#pragma once
// Script verbs the demos use on any page, beside the runner's own:
//   say "text"   prints the text (what the demo is doing)
//   tapif "text"|#id   taps only when the view shows (a first start does not always show it)
//   await "text"|#id [SECONDS]   runs the loop on the real clock until the view shows (a server
//       reply arrives in real time whatever clock the run uses); late, it names what it waited for
//   showing "Class"   the page in front of the selected tab is of that class
//   albumphoto "FILE"   puts a picture file into the photo album as one the user took earlier

#include "automation/ScriptRunner.h"

#include <functional>
#include <string>

namespace automation {

void registerGeneralDemoVerbs(ScriptRunner& runner);

// A verb `NAME [SECONDS]` that runs the loop on the real clock until `done` holds; `late` when it
// does not within the seconds.
ScriptRunner::Verb untilVerb(std::function<bool()> done, std::string late);

}  // namespace automation
