#pragma once
// Script verbs for the photo album's system screens:
//   pick "file name"   picks that item of the picker on screen, as a tap on its thumbnail does
//   photos allow|deny  answers the question whether the app may use the photos

namespace automation {

class ScriptRunner;

void registerPhotoLibraryVerbs(ScriptRunner& runner);

}  // namespace automation
