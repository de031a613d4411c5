#pragma once
// Script verbs of the feedback demo:
//   feedbackdone [SECONDS]   waits on the real clock until the feedback kit has no exchange with
//       its service under way

namespace automation {
class ScriptRunner;
}

void registerFeedbackDemoVerbs(automation::ScriptRunner& runner);
