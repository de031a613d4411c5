#pragma once
// The on-screen keyboard stand-in. A text input that takes focus raises it, one that gives focus
// up lowers it, with the phone's notifications: will show and did show, will hide and did hide,
// carrying the keyboard's begin and end frames in screen points, the animation's duration and
// its curve. It shows as a panel along the bottom of the screen; the keys themselves come from
// the desktop keyboard (and its input method) or from the automation driver.

#include "base/NotificationCenter.h"
#include "ui/Animation.h"
#include "ui/Geometry.h"
#include "ui/Window.h"

#include <memory>
#include <string>

namespace ui {

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// userInfo keys: frames as {"x","y","width","height"}, the duration in seconds, the curve as
// the number of an AnimationCurve.
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// The characters of `text` that a keyboard of this type can type (a number pad has no letters),
// without control characters; line breaks stay when `keepLineBreaks`.
std::string typeableText(KeyboardType type, const std::string& text, bool keepLineBreaks = false);

class Keyboard {
public:
    static constexpr double kAnimationDuration = 0.25;
    static constexpr AnimationCurve kAnimationCurve = AnimationCurve::EaseInOut;

    static Keyboard& shared();
    // Tests start with the keyboard down and no window.
    static void reset();

    // Raised (or raising); false once lowering starts.
    bool isVisible() const { return visible_; }
    // Where the keyboard stands when up, in screen points.
    Rect frame() const;
    KeyboardType keyboardType() const { return type_; }
    ReturnKeyType returnKeyType() const { return returnKey_; }

    // A text input took focus: raises the keyboard, or (already up, for another input or a new
    // keyboard type) posts will show and did show again for the same frame.
    void show(KeyboardType type, ReturnKeyType returnKey);
    // The focused input gave focus up and none took it: lowers the keyboard.
    void hide();

    // The panel that stands for the keyboard on screen (null while it never showed).
    std::shared_ptr<Window> window() const { return window_; }

    // Readers for the notifications' userInfo.
    static Rect frameBegin(const base::Notification& notification);
    static Rect frameEnd(const base::Notification& notification);
    static double animationDuration(const base::Notification& notification);
    static AnimationCurve animationCurve(const base::Notification& notification);

private:
    Keyboard() = default;
    Rect hiddenFrame() const;
    void post(const char* name, const Rect& begin, const Rect& end);
    // Posts `will`, slides the panel from `begin` to `end`, then posts `did`.
    void move(const char* will, const char* did, const Rect& begin, const Rect& end);
    void buildWindow();

    bool visible_ = false;
    uint64_t serial_ = 0;  // which show or hide a finished animation belongs to
    KeyboardType type_ = KeyboardType::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    std::shared_ptr<Window> window_;
};

}  // namespace ui
