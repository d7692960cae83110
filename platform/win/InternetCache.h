// What the URL monikers share with the internet cache and downloads of
// Internet.cpp: the limits in force, the result codes of HTTP outcomes,
// "file:" locations, and the cache's file names and eviction. Internal to
// the platform library (nothing here is exported).
#pragma once

#include <cstdint>
#include <string>

#include "platform/HttpClient.h"
#include "platform/win/Internet.h"

namespace platform {

InternetLimits InternetLimitsInForce();
// S_OK for a 2xx answer, else the failure URLDownloadToCacheFileA gives.
HRESULT InternetResultOf(HttpResult r, int32_t status);
// The engine path of a "file:" location's existing file into `out`.
HRESULT InternetLocalFile(const std::string& url, char* out, uint32_t size);
bool InternetIsFileUrl(const char* url);
// The cache folder of a location (made) and the file that keeps it.
bool InternetCacheTarget(const std::string& url, std::string* folder, std::string* target);
// A mkstemp pattern for a download still being written into `folder`.
std::string InternetCacheTemporaryPattern(const std::string& folder);
// Removes the oldest locations other than `keepFolder` until the cache fits.
void InternetEvictCache(const std::string& keepFolder);

}  // namespace platform
