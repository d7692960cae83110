// The calling thread's last-error code, in the shape the engine reads it
// after a kernel call (GetLastError), and the system's error codes, which
// the settings calls also answer with. Only the calls that document a code
// set it; the values are the system's own. The codes are signed so that the
// settings calls' signed results and GetLastError's word compare with them
// alike.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr int32_t ERROR_ACCESS_DENIED = 5;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int32_t ERROR_BAD_FORMAT = 11;
constexpr int32_t ERROR_WRITE_FAULT = 29;        // the settings file could not be written
constexpr int32_t ERROR_SHARING_VIOLATION = 32;  // another open handle's share mode forbids the open
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_PROC_NOT_FOUND = 127;
constexpr int32_t ERROR_MOD_NOT_FOUND = 126;
constexpr int32_t ERROR_ALREADY_EXISTS = 183;
constexpr int32_t ERROR_INSUFFICIENT_BUFFER = 122;  // the output does not fit its buffer
constexpr int32_t ERROR_MORE_DATA = 234;            // the buffer is too small; the size needed is returned
constexpr int32_t ERROR_INVALID_INDEX = 1413;       // a window word's index or offset
constexpr int32_t ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr int32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr int32_t ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

uint32_t GetLastError();
void SetLastError(uint32_t code);

KEMRA_PLATFORM_API_END
