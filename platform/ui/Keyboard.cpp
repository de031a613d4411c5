/*
 * A single shared keyboard is created on first use and destroyed by reset. It keeps a lazily built
 * window that holds one return key. Both show and hide go through move, which posts the will
 * notification, slides the window to its end frame, and posts the did notification when the
 * animation completes. Completions check a per-move serial and a global generation, so a later
 * move or a reset silences an earlier one. Frames travel in the notifications as x, y, width and
 * height dictionaries that the static readers turn back into rects. typeableText filters input
 * down to what a keyboard type can produce.
 */
#include "ui/Keyboard.h"

#include "base/DeviceProfile.h"
#include "base/RunLoop.h"
#include "ui/Control.h"
#include "ui/EditableText.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace ui {

namespace {

// Owned through this raw pointer: shared creates it, and reset deletes it.
Keyboard* gKeyboard = nullptr;
// Tells a finished animation of a keyboard that was reset from one of the present keyboard.
uint64_t gGeneration = 0;

// Encodes the same four keys that rectFrom reads back.
base::Value rectValue(const Rect& r) {
    return base::Dictionary{{"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
}

// A missing key yields an empty rect, and each missing field reads as 0.
Rect rectFrom(const base::Notification& n, const char* key) {
    auto it = n.userInfo.find(key);
    if (it == n.userInfo.end()) return {};
    const auto& d = it->second.toDictionary();
    auto num = [&](const char* k) {
        auto v = d.find(k);
        return v == d.end() ? 0.0 : v->second.toDouble();
    };
    return {num("x"), num("y"), num("width"), num("height")};
}

// The return key's title on the Chinese keyboard the app's users type on.
const char* returnKeyTitle(ReturnKeyType type) {
    // Google and Yahoo share Search's title; Default and any unlisted value fall through to the
    // default title.
    switch (type) {
    case ReturnKeyType::Go: return "前往";
    case ReturnKeyType::Google:
    case ReturnKeyType::Yahoo:
    case ReturnKeyType::Search: return "搜索";
    case ReturnKeyType::Join: return "加入";
    case ReturnKeyType::Next: return "下一项";
    case ReturnKeyType::Route: return "路线";
    case ReturnKeyType::Send: return "发送";
    case ReturnKeyType::Done: return "完成";
    case ReturnKeyType::EmergencyCall: return "紧急呼叫";
    default: return "换行";
    }
}

// The tag lets buildWindow find the return key again among the window's subviews.
constexpr int kReturnKeyTag = 1;

// The key cap's title is not matched as text by automation: a page's own "完成" or "搜索" button
// must not be mistaken for the keyboard's key, which the return verb presses instead.
class KeyCap : public Label {
public:
    std::string displayedText() const override { return {}; }
};

class ReturnKey : public Control {
public:
    // Pressing the key inserts a newline into whatever view is first responder, which is the same
    // as typing return; with no responder it does nothing.
    ReturnKey() {
        setBackgroundColor(Color::rgb(171, 178, 189));
        layer().setCornerRadius(5);
        cap_->setFont(Font::systemFont(16));
        cap_->setTextAlignment(TextAlignment::Center);
        addSubview(cap_);
        addTarget(
            [](Control&) {
                if (auto responder = View::currentFirstResponder()) responder->insertText("\n");
            },
            ControlEventTouchUpInside);
    }
    std::string className() const override { return "ReturnKey"; }
    void setTitle(const std::string& title) { cap_->setText(title); }
    // The cap fills the key, so its title is centred in the key's whole area.
    void layoutSubviews() override { cap_->setFrame(bounds()); }

private:
    std::shared_ptr<KeyCap> cap_ = std::make_shared<KeyCap>();
};

}  // namespace

namespace {

// Only the number, decimal and phone pads restrict input; every other type accepts any character.
bool accepts(KeyboardType type, char32_t c) {
    bool digit = c >= U'0' && c <= U'9';
    switch (type) {
    case KeyboardType::NumberPad: return digit;
    case KeyboardType::DecimalPad: return digit || c == U'.';
    case KeyboardType::PhonePad: return digit || c == U'+' || c == U'*' || c == U'#';
    default: return true;
    }
}

}  // namespace

// Text is walked one boundary segment at a time. Each segment's value is decoded from UTF-8: a
// lead byte of 0xC0 or more keeps 5, 4 or 3 low bits, and each following byte adds 6. Example: "é"
// is C3 A9, and 0xC3 & 0x1F = 3 becomes (3 << 6) | 0x29 = 0xE9.
std::string typeableText(KeyboardType type, const std::string& text, bool keepLineBreaks) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t next = EditableText::nextBoundary(text, i);
        unsigned char lead = static_cast<unsigned char>(text[i]);
        char32_t c = lead;
        if (lead >= 0xC0) {
            c = lead & (lead >= 0xF0 ? 0x07 : lead >= 0xE0 ? 0x0F : 0x1F);
            for (size_t j = i + 1; j < next; ++j) c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // Both CR and LF are written out as LF.
        if (keepLineBreaks && (c == U'\n' || c == U'\r')) out += '\n';
        else if (c >= 0x20 && c != 0x7F && accepts(type, c)) out.append(text, i, next - i);
        i = next;
    }
    return out;
}

Keyboard& Keyboard::shared() {
    if (!gKeyboard) gKeyboard = new Keyboard();
    return *gKeyboard;
}

// The generation is bumped before the delete, so a completion still pending from the old keyboard
// fails its check and returns before calling shared().
void Keyboard::reset() {
    ++gGeneration;
    delete gKeyboard;
    gKeyboard = nullptr;
}

Rect Keyboard::frame() const {
    Rect screen = Screen::bounds();
    // The keyboard is 264 points tall on a pad and 216 otherwise, spans the full width and sits at
    // the bottom; on an 800-point-tall phone screen its y is 584.
    double height = base::DeviceProfile::current().isPad() ? 264 : 216;
    return {0, screen.height() - height, screen.width(), height};
}

Rect Keyboard::hiddenFrame() const {
    Rect f = frame();
    // Same size as the raised frame, but placed just below the screen's bottom edge.
    f.origin.y = Screen::bounds().height();
    return f;
}

// The window is created once and starts off-screen. Every call then re-sizes its bounds and the
// return key to the current frame, and re-titles the key for the current return key type.
void Keyboard::buildWindow() {
    if (!window_) {
        window_ = std::make_shared<Window>(hiddenFrame());
        window_->setWindowLevel(WindowLevelKeyboard);
        window_->setBackgroundColor(Color::rgb(209, 213, 219));
        window_->setAccessibilityIdentifier("keyboard");
        auto key = std::make_shared<ReturnKey>();
        key->setTag(kReturnKeyTag);
        window_->addSubview(key);
    }
    Rect f = frame();
    window_->setBounds({0, 0, f.width(), f.height()});
    // The cast relies on the tagged subview being the ReturnKey added when the window was created.
    auto key = std::static_pointer_cast<ReturnKey>(window_->viewWithTag(kReturnKeyTag));
    // The key is 88x42 and sits 4 points from the right edge and 8 points from the bottom.
    key->setFrame({f.width() - 92, f.height() - 50, 88, 42});
    key->setTitle(returnKeyTitle(returnKey_));
}

void Keyboard::post(const char* name, const Rect& begin, const Rect& end) {
    base::Dictionary info{{kKeyboardFrameBeginUserInfoKey, rectValue(begin)},
                          {kKeyboardFrameEndUserInfoKey, rectValue(end)},
                          {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
                          {kKeyboardAnimationCurveUserInfoKey, int(kAnimationCurve)}};
    base::NotificationCenter::defaultCenter().post(name, nullptr, {}, std::move(info));
}

void Keyboard::show(KeyboardType type, ReturnKeyType returnKey) {
    type_ = type;
    returnKey_ = returnKey;
    buildWindow();
    Rect end = frame();
    // When the keyboard is already up, begin equals end, so observers see the will and did
    // notifications with no movement. When it is down, the window is first moved off-screen so
    // that it slides up.
    Rect begin = visible_ ? end : hiddenFrame();
    if (!visible_) window_->setFrame(begin);
    visible_ = true;
    window_->makeVisible();
    move(kKeyboardWillShowNotification, kKeyboardDidShowNotification, begin, end);
}

void Keyboard::hide() {
    // Hiding an already lowered keyboard posts nothing.
    if (!visible_) return;
    visible_ = false;
    // The begin frame is wherever the window stands now, which may be partway through a show.
    move(kKeyboardWillHideNotification, kKeyboardDidHideNotification, window_->frame(), hiddenFrame());
}

void Keyboard::move(const char* will, const char* did, const Rect& begin, const Rect& end) {
    // Each move takes a new serial; only the completion of the latest move posts its did
    // notification.
    uint64_t serial = ++serial_;
    post(will, begin, end);
    AnimationOptions options;
    options.duration = kAnimationDuration;
    options.curve = kAnimationCurve;
    Animation::animate(options, [&] { window_->setFrame(end); },
                       [generation = gGeneration, serial, did, begin, end](bool) {
                           // A later show or hide (or a reset) has taken over.
                           if (generation != gGeneration || serial != shared().serial_) return;
                           // Only a completed hide hides the window; a show's completion leaves it
                           // on screen.
                           if (!shared().visible_) shared().window_->setHidden(true);
                           // The did notification repeats the frames that its will notification
                           // carried.
                           shared().post(did, begin, end);
                       });
}

Rect Keyboard::frameBegin(const base::Notification& n) { return rectFrom(n, kKeyboardFrameBeginUserInfoKey); }

Rect Keyboard::frameEnd(const base::Notification& n) { return rectFrom(n, kKeyboardFrameEndUserInfoKey); }

double Keyboard::animationDuration(const base::Notification& n) {
    auto it = n.userInfo.find(kKeyboardAnimationDurationUserInfoKey);
    // A missing duration reads as 0.
    return it == n.userInfo.end() ? 0 : it->second.toDouble();
}

AnimationCurve Keyboard::animationCurve(const base::Notification& n) {
    auto it = n.userInfo.find(kKeyboardAnimationCurveUserInfoKey);
    // A missing curve reads as EaseInOut, the curve that post always sends; otherwise the stored
    // integer is cast to the enum.
    return it == n.userInfo.end() ? AnimationCurve::EaseInOut : AnimationCurve(it->second.toInt());
}

}  // namespace ui
