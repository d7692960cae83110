// Continuations of keyword records (the scripts' KvalContinue).
#pragma once

#include "core/text/scKeywords.h"

// Runs a continuation: the tail of pkv, or without pkv the pending command
// that obj (a Geometry) keeps in its behaviour state, which is taken from
// the state. A tail (hidden ones included) goes to the world of the host's
// view as a command (DoCommand) and the answer is TRUE; otherwise FALSE.
BOOL KvalContinue(spInstance* host, void* obj, pKeywordVal pkv);
