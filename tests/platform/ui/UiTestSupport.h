#pragma once
// A fresh application on the virtual clock with one visible, key window of the phone's size.

#include "TestSupport.h"
#include "base/DeviceProfile.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "automation/Driver.h"

#include <memory>
#include <string>
#include <vector>

namespace uitest {

class UiTest : public testsupport::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        base::DeviceProfile::setCurrent(*base::DeviceProfile::named("phone"));
        ui::Application::reset();
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::whiteColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        VirtualTimeTest::TearDown();
    }
    // A view added to the window.
    template <class T = ui::View>
    std::shared_ptr<T> add(const ui::Rect& frame, ui::View* parent = nullptr) {
        auto v = std::make_shared<T>(frame);
        (parent ? parent : window.get())->addSubview(v);
        return v;
    }
    void settle() { driver.settle(); }

    std::shared_ptr<ui::Window> window;
    automation::Driver driver;
};

// Collects the calls made during a test, in order.
struct CallLog {
    std::vector<std::string> calls;
    void operator()(const std::string& call) { calls.push_back(call); }
    void clear() { calls.clear(); }
};

}  // namespace uitest
