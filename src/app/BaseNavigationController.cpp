/*
 * Gives every navigation bar one opaque blue tint once its view loads.
 */
#include "app/BaseNavigationController.h"

void BaseNavigationController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    navigationBar().setBarTintColor(ui::Color::rgb(64, 167, 255));
    navigationBar().setTranslucent(false);
}
