// URL downloads and the connected state in the shape the engine calls them
// (URL monikers and WinInet), over the platform's HTTP client.
//
// The internet cache is a folder of our own in the user's cache folder
// ($XDG_CACHE_HOME/kemra/internet, else ~/.cache/kemra/internet); tests put
// it elsewhere. A downloaded location is stored as
// <cache>/<eight hexadecimal digits of the location's hash>/<its file name>,
// written to a temporary file first and renamed once complete, so a reader
// never meets half a file. Downloads are bounded in time and size, and the
// cache in total size (InternetLimits below). "file:" locations are not
// copied: their own file is the answer. Paths handed back are engine paths (platform/Paths.h).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>

typedef int32_t HRESULT;
typedef uint32_t HINTERNET;  // an internet handle word; 0 is none

constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT INET_E_INVALID_URL = static_cast<HRESULT>(0x800C0002u);
constexpr HRESULT INET_E_CANNOT_CONNECT = static_cast<HRESULT>(0x800C0004u);
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005u);  // no such server or file
constexpr HRESULT INET_E_OBJECT_NOT_FOUND = static_cast<HRESULT>(0x800C0006u);    // HTTP 404 and 410
constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008u);    // any other failure
constexpr HRESULT INET_E_CONNECTION_TIMEOUT = static_cast<HRESULT>(0x800C000Bu);
constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = static_cast<HRESULT>(0x800C000Du);
constexpr HRESULT INET_E_REDIRECT_FAILED = static_cast<HRESULT>(0x800C0014u);

// Downloads `url` into the internet cache and writes the cached file's path
// into `fileName` (`size` bytes; empty on failure). S_OK (0) on success, else
// one of the failures above: E_OUTOFMEMORY when the path does not fit, E_FAIL
// when the cache cannot be written. The caller object, the reserved word and
// the progress callback are COM interfaces this platform has no use for yet;
// they must be null (0). Blocks until the download has ended. Safe on any thread.
HRESULT URLDownloadToCacheFileA(void* caller, const char* url, char* fileName, uint32_t size,
                                uint32_t reserved, void* callback);

// InternetQueryOptionA's connected-state query.
constexpr uint32_t INTERNET_OPTION_CONNECTED_STATE = 50;
constexpr uint32_t INTERNET_STATE_CONNECTED = 0x1;
constexpr uint32_t INTERNET_STATE_DISCONNECTED = 0x2;

struct INTERNET_CONNECTED_INFO {
  uint32_t dwConnectedState;  // INTERNET_STATE_*
  uint32_t dwFlags;           // 0
};

// Only INTERNET_OPTION_CONNECTED_STATE with no handle (0) is answered: the
// state is INTERNET_STATE_CONNECTED while some network interface other than
// loopback is up and holds an IPv4 or IPv6 address, else
// INTERNET_STATE_DISCONNECTED. `*length` is the buffer's size in bytes and
// receives the bytes written. Nonzero on success; 0 for another option or
// handle, or a buffer smaller than INTERNET_CONNECTED_INFO.
int32_t InternetQueryOptionA(HINTERNET internet, uint32_t option, void* buffer, uint32_t* length);

namespace platform {

// Makes `folder` (a Linux path) the internet cache; null or empty restores
// the user's own.
void SetInternetCacheFolder(const char* folder);

// The bounds on downloads. A download that passes its deadline or whose body
// grows past its limit fails and leaves nothing in the cache; once a download
// is stored, the oldest cached locations are removed until the cache fits its
// limit again.
struct InternetLimits {
  uint32_t deadlineMs = 120000;             // one download or form post, redirects included
  uint64_t maxFileBytes = 32ull << 20;      // one downloaded file
  uint64_t maxCacheBytes = 256ull << 20;    // all files in the cache
  uint64_t maxFormReplyBytes = 1ull << 20;  // the reply to a form post
};

// Replaces the bounds; null restores the defaults above.
void SetInternetLimits(const InternetLimits* limits);

// The body type of a form POST.
constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

// Posts a form (`body`, already URL-encoded) to `url` and keeps the reply's
// body in `reply`. S_OK for a 2xx reply, else a failure as for downloads.
HRESULT PostForm(const char* url, const std::string& body, std::string* reply);

}  // namespace platform

KEMRA_PLATFORM_API_END
