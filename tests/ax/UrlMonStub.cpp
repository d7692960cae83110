// Until the platform's URL monikers land: a synchronous URLDownloadToFileA over
// the HTTP client, and moniker functions that refuse. Removed with their arrival.
#include "platform/HttpClient.h"
#include "platform/win/Files.h"
#include "platform/win/UrlMon.h"
HRESULT URLDownloadToFileA(IUnknown*, const char* url, const char* file, uint32_t, IBindStatusCallback*) {
  platform::HttpRequest r;
  r.url = url;
  platform::HttpResponse response;
  if (platform::HttpFetch(r, &response) != platform::HttpResult::Ok || response.status != 200) return E_FAIL;
  HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
  uint32_t done = 0;
  WriteFile(h, response.body.data(), static_cast<uint32_t>(response.body.size()), &done, nullptr);
  CloseHandle(h);
  return S_OK;
}
HRESULT CreateURLMoniker(IMoniker*, LPCOLESTR, IMoniker**) { return E_NOTIMPL; }
HRESULT CreateAsyncBindCtx(uint32_t, IBindStatusCallback*, IEnumFORMATETC*, IBindCtx**) { return E_NOTIMPL; }
