#pragma once
// Script verbs of the publishing demo, which runs against the stand-in server:
//   storefault "drop"|"stall"|"none" [PARTS]   the stand-in cloud store misbehaves (or stops)
//   uploadpartsize BYTES   the part size of the uploads that start from now on
//   uploadhalted [SECONDS]   waits until the publish page's upload has ended without being stored;
//       prints the progress shown and how many of the file's parts the store holds
//   uploaded "TITLE" [SECONDS]   waits until the publish page has closed after its confirmation,
//       then checks the recording's row (named after TITLE, marked uploaded) and that the object
//       the CDN serves under its key is the file byte for byte; prints the path, the key and the
//       parts the last upload run sent and found stored

#include "automation/ScriptRunner.h"

void registerPublishDemoVerbs(automation::ScriptRunner& runner);
