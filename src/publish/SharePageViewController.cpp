#include "publish/SharePageViewController.h"

#include "ui/View.h"

void SharePageViewController::loadView() {
    ViewController::loadView();
    view()->setBackgroundColor(ui::Color::whiteColor());
}
