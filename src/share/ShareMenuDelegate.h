#pragma once
// What the page that shows a ShareMenu hears from it.

namespace ui {
class Button;
}
class ShareMenu;

class ShareMenuDelegate {
public:
    virtual ~ShareMenuDelegate() = default;
    // shareMenu:sender: — a target was tapped; the button's tag is the target (0 to 4).
    virtual void shareMenuSender(ShareMenu& menu, ui::Button& sender) { (void)menu, (void)sender; }
    // shareMenu:closed: — part of the protocol for callers that keep it; the shade and the cancel
    // button never send it: the dismiss callback is the hook for the end of the menu.
    virtual void shareMenuClosed(ShareMenu& menu, bool closed) { (void)menu, (void)closed; }
};
