// libFuzzer target for what the player shells read from outside: the first
// byte chooses the reader, the rest is its input.
//   0: a content header of any length (ParseContentHeader, the required
//      version text);
//   1: a core's string 10 (SplitCoreVersionLine, up to 260 characters, and
//      its file version against the Part's versions);
//   2: domain.prf text (up to 256 bytes, as read) against a base the second
//      byte picks (ApplyDomainText): an accepted base starts "http://", fits
//      256 bytes and its host keeps the download host's last two labels;
//   3: two dotted versions split at the first zero byte (CompareVersions:
//      antisymmetric, equal to itself).
// Seeds (shellheader_seeds.cpp): a content file of the kernel's writer and
// the shells' examples.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/ShellObject.h"

namespace {

const char* const kBases[] = {"http://dl.kemra.example/players/english/", "http://localhost/players/english/",
                              "http://kemra.example", "http://a/"};

int Sign(INT32 v) { return (v > 0) - (v < 0); }

std::string HostOf(const std::string& url) {
  size_t start = std::strlen("http://");
  size_t end = url.find('/', start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The last `n` dot-separated labels of a host.
std::string LastLabels(const std::string& host, int n) {
  size_t at = host.size();
  for (int i = 0; i < n; ++i) {
    size_t dot = at == 0 ? std::string::npos : host.rfind('.', at - 1);
    if (dot == std::string::npos) return host;
    at = dot;
    if (i + 1 == n) return host.substr(dot + 1);
  }
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 4;
  ++data;
  --size;
  switch (mode) {
    case 0: {
      std::vector<UINT8> bytes(data, data + size);  // exactly the input: ASan sees any overread
      ShellSite site{};
      if (ParseContentHeader(&site, bytes.data(), static_cast<INT32>(bytes.size()))) {
        if (site.contentVersion == 217) std::abort();
        CHAR text[32];
        RequiredVersionText(&site, nullptr, text);
        if (std::strlen(text) > 15) std::abort();
      }
      break;
    }
    case 1: {
      std::string text(reinterpret_cast<const char*>(data), size < 260 ? size : 260);
      CoreVersionLine line;
      if (SplitCoreVersionLine(text.c_str(), &line)) {
        ShellSite::CompareVersions(line.fileVersion, "5.0.1.3749");
        if (ShellSite::CompareVersions(line.fileVersion, line.fileVersion) != 0) std::abort();
      }
      break;
    }
    case 2: {
      if (size < 1) return 0;
      const char* base = kBases[data[0] % 4];
      std::string domain(reinterpret_cast<const char*>(data + 1), size - 1 < 256 ? size - 1 : 256);
      CHAR out[kShellPathSize];
      std::memset(out, 0x7F, sizeof out);
      if (ApplyDomainText(base, domain.c_str(), out)) {
        std::string result(out, strnlen(out, sizeof out));
        if (result.size() >= sizeof out || result.compare(0, 7, "http://") != 0) std::abort();
        std::string host = HostOf(result), baseHost = HostOf(base);
        int labels = baseHost.find('.') == std::string::npos ? 1 : 2;
        std::string want = LastLabels(baseHost, labels);
        if (host.size() < want.size() || host.compare(host.size() - want.size(), want.size(), want) != 0 ||
            (host.size() > want.size() && host[host.size() - want.size() - 1] != '.'))
          std::abort();
        if (host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") !=
            std::string::npos)
          std::abort();
      }
      break;
    }
    case 3: {
      std::string all(reinterpret_cast<const char*>(data), size);
      size_t zero = all.find('\0');
      std::string a = all.substr(0, zero),
                  b = zero == std::string::npos ? std::string() : all.substr(zero + 1);
      b = b.substr(0, b.find('\0'));
      if (Sign(ShellSite::CompareVersions(a.c_str(), b.c_str())) !=
          -Sign(ShellSite::CompareVersions(b.c_str(), a.c_str())))
        std::abort();
      if (ShellSite::CompareVersions(a.c_str(), a.c_str()) != 0) std::abort();
      ReadDecimal(a.c_str());
      break;
    }
  }
  return 0;
}
