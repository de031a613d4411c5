/*
 * A single shared instance that asks the shell's registered backgrounder to send the app away, and
 * does nothing when there is none.
 */
#include "common/BackgroundService.h"

BackgroundService& BackgroundService::instance() {
    static BackgroundService service;
    return service;
}

void BackgroundService::exitApplication() const {
    if (auto backgrounder = shell()) backgrounder->exitApplication();
}
