// Pixel cross-fades: each row of `width` pixels of the destination becomes
// the blend of destination and source with the weight a (0 to 255), then
// both pointers advance by their pitch (bytes). Per channel, for weights 1
// to 255, every routine gives d + floor(a * (s - d) / 256).
//
// The processor-specific routines work in whole steps of 2, 4 or 8 pixels:
// the last (width mod step) pixels of a row keep the destination's value,
// and a width below one step, or no rows, changes nothing. A weight of 0
// gives black in the 32-bit and unpacked 5-6-5 kinds (they form 256 - a as
// the byte 0 - a) and keeps the destination in the masked 5-6-5 kind.
// They read and write only the pixels of the whole steps.
#pragma once

#include "generic/Types.h"

typedef void (*CrossFadeRoutine)(void* destination, const void* source, INT32 rows, INT32 width,
                                 INT32 destinationPitch, INT32 sourcePitch, INT32 weight);

// 32-bit pixels, four 8-bit channels: (d * (256 - a) + s * a) >> 8,
// 2 pixels per step (MMX set) or 4 (SSE2 set).
void CrossFade32Mmx(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                    INT32 sourcePitch, INT32 weight);
void CrossFade32Sse2(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                     INT32 sourcePitch, INT32 weight);
// 16-bit 5-6-5 pixels, each channel unpacked to a lane of its own and
// blended as the 32-bit kind; 2 pixels per step in both sets.
void CrossFade565UnpackedMmx(void* destination, const void* source, INT32 rows, INT32 width,
                             INT32 destinationPitch, INT32 sourcePitch, INT32 weight);
void CrossFade565UnpackedSse2(void* destination, const void* source, INT32 rows, INT32 width,
                              INT32 destinationPitch, INT32 sourcePitch, INT32 weight);
// 16-bit 5-6-5 pixels, channels masked in place: blue and red
// d + (((s - d) * a) >> 8), green (bits 5-10) d + ((((s - d) >> 5) * a) >> 3),
// each kept to its field, shifts arithmetic; 4 pixels per step (MMX set)
// or 8 (SSE2 set).
void CrossFade565Mmx(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                     INT32 sourcePitch, INT32 weight);
void CrossFade565Sse2(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                      INT32 sourcePitch, INT32 weight);

// The plain reference: every pixel of every row, per channel
// d + floor(a * (s - d) / 256) (a weight of 0 keeps the destination).
void CrossFade32Plain(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                      INT32 sourcePitch, INT32 weight);
void CrossFade565Plain(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                       INT32 sourcePitch, INT32 weight);
// The plain routines of the frame blends whose surfaces ask for them: every
// channel as above; 32-bit pixels blend blue, green and red and write the
// fourth byte as 0; 24-bit pixels blend their three bytes; 5-5-5 pixels
// blend their three 5-bit fields and write the top bit as 0.
void CrossFade32RgbPlain(void* destination, const void* source, INT32 rows, INT32 width,
                         INT32 destinationPitch, INT32 sourcePitch, INT32 weight);
void CrossFade24Plain(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                      INT32 sourcePitch, INT32 weight);
void CrossFade555Plain(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                       INT32 sourcePitch, INT32 weight);
