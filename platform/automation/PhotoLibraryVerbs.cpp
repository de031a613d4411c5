#include "automation/PhotoLibraryVerbs.h"

#include "automation/ScriptRunner.h"
#include "automation/ShownController.h"
#include "base/RunLoop.h"
#include "ui/Application.h"
#include "ui/ImagePickerController.h"
#include "ui/PhotoLibrary.h"

namespace automation {

void registerPhotoLibraryVerbs(ScriptRunner& runner) {
    runner.registerVerb("pick", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1) return "expects \"file name\"";
        r.driver().settle();
        auto picker = shownController<ui::ImagePickerController>();
        if (!picker) return "no photo picker on screen";
        // A thumbnail in view is tapped as a finger would; one scrolled away is picked directly.
        if (auto tile = r.driver().findByAccessibilityId("photo:" + a[0])) {
            if (!r.driver().tap(*tile)) return "cannot tap \"" + a[0] + "\"";
        } else if (!picker->pickItemNamed(a[0])) {
            return "the picker lists no \"" + a[0] + "\"";
        }
        // A picture is read, a movie copied, away from the main thread.
        if (!base::RunLoop::main().runUntil([&] { return !picker->isPreparing(); }, 120)) return "the pick never ended";
        r.driver().settle();
        return "";
    });
    runner.registerVerb("photos", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1 || (a[0] != "allow" && a[0] != "deny")) return "expects allow or deny";
        r.driver().settle();
        if (!ui::PhotoLibrary::answerAuthorizationQuestion(a[0] == "allow")) return "no one asks for the photos";
        r.driver().settle();
        return "";
    });
}

}  // namespace automation
