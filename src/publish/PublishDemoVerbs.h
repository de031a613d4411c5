#pragma once
// Script verbs of the publishing demo, which runs against the stand-in server:
//   storefault "drop"|"stall"|"none" [PARTS]   the stand-in cloud store misbehaves (or stops)
//   uploadhalted [SECONDS]   waits until the publish page's upload has ended without being stored
//   uploaded "TITLE" [SECONDS]   waits until the publish page has closed after its confirmation,
//       then checks the recording's row (named after TITLE, marked uploaded) and that the object
//       the CDN serves under its key is the file byte for byte; prints the path and the key

#include "ui/testing/ScriptRunner.h"

void registerPublishDemoVerbs(ui::testing::ScriptRunner& runner);
