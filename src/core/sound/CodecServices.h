// The audio codec services of the host's start-up (ADPCM, GSM 06.10, MPEG
// audio). Until the codecs themselves are built these are placeholders: each
// factory makes a plain service with the base operations only, so the host
// starts with every slot its configuration names.
#pragma once

#include "core/kernel/spService.h"

struct adpcmCodec : spService {};
struct gsmCodec : spService {};
struct mp3Codec : spService {};

INT32 CreateAdpcmCodec(spInstance* host, void** out);
INT32 CreateGsmCodec(spInstance* host, void** out);
INT32 CreateMp3Codec(spInstance* host, void** out);
