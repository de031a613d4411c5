/*
 * Registers the `feedbackdone` script verb, which waits until the shared feedback kit reports no
 * requests in flight.
 */
#include "feedback/FeedbackDemoVerbs.h"

#include "automation/DemoVerbs.h"
#include "kits/Feedback.h"

void registerFeedbackDemoVerbs(automation::ScriptRunner& runner) {
    runner.registerVerb("feedbackdone",
                        automation::untilVerb([] { return kits::Feedback::shared().requestsInFlight() == 0; },
                                              "the feedback service did not answer in time"));
}
