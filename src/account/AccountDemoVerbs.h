#pragma once
// Script verbs of the demos about the member signed in:
//   signedout   a member an earlier run signed in is signed out as a user signs out, from the home
//       tab's user button and the profile page's "注销" row, so that a demo that signs in starts
//       where it expects to

namespace automation {
class ScriptRunner;
}

void registerAccountDemoVerbs(automation::ScriptRunner& runner);
