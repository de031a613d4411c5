#include "library/editor/VideoEditorViewController.h"

#include "ui/View.h"

void VideoEditorViewController::loadView() {
    ViewController::loadView();
    view()->setBackgroundColor(ui::Color::black());
}
