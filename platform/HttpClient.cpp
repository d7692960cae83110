// The HTTP/1.1 client: parses the location, sends one request per connection
// ("Connection: close"), reads the status line and headers, and the body in
// whichever of the three framings the reply uses. Redirects start over on a
// new connection.
#include "platform/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/Sockets.h"

namespace platform {
namespace {

constexpr size_t kMaxLine = 8192;           // one status, header or chunk-size line
constexpr size_t kMaxHeaderBytes = 65536;   // all header lines of one response
constexpr uint64_t kMaxChunk = 1ull << 40;  // a chunk size beyond this is malformed

// What ParseLocation takes from a location: host and port go to the connection and the Host
// header, target into the request line.
struct Location {
  std::string host;  // without brackets
  uint16_t port = 80;
  std::string target;  // the escaped path and query, beginning with "/"
};

// The casts to unsigned char are needed because tolower is undefined for a negative char, which a
// byte from 0x80 up may be.
bool StartsNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && StartsNoCase(a, b);
}

// The request target: "\" as "/", bytes a target may not hold as "%XX".
std::string EscapeTarget(const std::string& raw) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A "%" passes through unchanged, so text that is already escaped is not escaped twice: "\a
  // b%20c" becomes "/a%20b%20c". The loop variable is unsigned so that c >> 4 stays within 0 to 15
  // for bytes from 0x80 up.
  for (unsigned char c : raw) {
    if (c == '\\') {
      out += '/';
    } else if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

HttpResult ParseLocation(const std::string& url, Location* out) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return HttpResult::BadUrl;
  if (!EqualsNoCase(url.substr(0, schemeEnd), "http")) return HttpResult::UnsupportedScheme;
  size_t start = schemeEnd + 3;
  // "\" ends the authority like "/" does, in step with EscapeTarget, which sends it as "/".
  size_t end = url.find_first_of("/?#\\", start);
  if (end == std::string::npos) end = url.size();
  std::string authority = url.substr(start, end - start);
  // The last "@" counts, so an "@" inside the credentials does not become part of the host.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);  // credentials are not sent
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return HttpResult::BadUrl;
    out->host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return HttpResult::BadUrl;
      portText = authority.substr(close + 2);
    }
  } else {
    size_t colon = authority.find(':');
    out->host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (out->host.empty()) return HttpResult::BadUrl;
  // The host is copied into the Host header, so spaces, control bytes and line ends are refused
  // here, as are non-ASCII names.
  for (unsigned char c : out->host)
    if (c <= 0x20 || c >= 0x7F) return HttpResult::BadUrl;
  out->port = 80;
  if (!portText.empty()) {
    // Five digits reach at most 99999, so the sum below cannot overflow before the range check.
    if (portText.size() > 5) return HttpResult::BadUrl;
    uint32_t port = 0;
    for (char c : portText) {
      if (c < '0' || c > '9') return HttpResult::BadUrl;
      port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535) return HttpResult::BadUrl;
    out->port = static_cast<uint16_t>(port);
  }
  std::string rest = url.substr(end);
  // The fragment stays with the client. Without a "#", find gives npos, and erase would throw on
  // that; min turns it into the size, which erases nothing.
  rest.erase(std::min(rest.find('#'), rest.size()));
  if (rest.empty() || rest[0] == '?') rest.insert(rest.begin(), '/');
  out->target = EscapeTarget(rest);
  return HttpResult::Ok;
}

// True when the text begins with a scheme: a letter, then letters, digits,
// "+", "-" or ".", then ":".
bool BeginsWithScheme(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ':') return true;
    // A character such as "/" before the first ":" means a relative path, so "a/b:c" has no
    // scheme.
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// The absolute location a redirect's Location header names.
std::string ResolveRedirect(const std::string& base, const std::string& location) {
  if (BeginsWithScheme(location)) return location;
  size_t authority = base.find("://") + 3;
  // Stepping back 2 from the authority cuts just before the base's "//", leaving "http:" for the
  // location to follow.
  if (location.compare(0, 2, "//") == 0) return base.substr(0, authority - 2) + location;
  size_t pathStart = base.find_first_of("/?#", authority);
  std::string origin = base.substr(0, pathStart);
  if (!location.empty() && location[0] == '/') return origin + location;
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  // The query goes first, since a "/" inside it would otherwise be taken for the end of the
  // folder.
  path.erase(std::min(path.find_first_of("?#"), path.size()));
  path.erase(path.rfind('/') + 1);
  if (path.empty()) path.assign(1, '/');
  return origin + path + location;
}

// Used for connecting and sending only; Reader::Fill maps receive failures itself, to
// ProtocolError, because by then the connection stood.
HttpResult FromSocket(SocketResult r) {
  switch (r) {
    case SocketResult::Ok:
      return HttpResult::Ok;
    case SocketResult::Timeout:
      return HttpResult::Timeout;
    case SocketResult::HostNotFound:
      return HttpResult::HostNotFound;
    default:
      return HttpResult::CannotConnect;
  }
}

// Takes the next piece of the body; false stops the reading, which then ends with SinkFailed.
typedef std::function<bool(const char*, size_t)> Emit;

// The time limit of the next wait: the per-wait limit, shortened to what is
// left before the request's deadline; 0 once the deadline has passed.
class HttpClock {
 public:
  // The deadline is fixed here, once, so a clock shared by several connections gives them one
  // common time budget.
  explicit HttpClock(const HttpOptions& options)
      : timeoutMs_(options.timeoutMs),
        deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(options.deadlineMs)) {}

  // With a limit of 30000 ms and 1200 ms left it gives 1200. Less than a whole millisecond left
  // counts as passed, and a timeoutMs of 0 gives 0 at once, which the callers report as Timeout.
  uint32_t NextWaitMs() const {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(left.count(), timeoutMs_));
  }

 private:
  uint32_t timeoutMs_;
  std::chrono::steady_clock::time_point deadline_;
};

// Buffered reading from the connection with the time limit on each wait.
class Reader {
 public:
  // Keeps references, so the socket and the clock must outlive the reader.
  Reader(TcpSocket& socket, const HttpClock& clock) : socket_(socket), clock_(clock) {}

  // One line without its "\r\n" (or "\n").
  HttpResult Line(std::string* line) {
    for (;;) {
      size_t nl = buffer_.find('\n', pos_);
      if (nl != std::string::npos) {
        line->assign(buffer_, pos_, nl - pos_);
        if (!line->empty() && line->back() == '\r') line->pop_back();
        pos_ = nl + 1;
        return HttpResult::Ok;
      }
      // Reached only when no line end is buffered: it stops an endless line from growing the
      // buffer. One Fill adds at most 16384 bytes to what passed this check.
      if (buffer_.size() - pos_ > kMaxLine) return HttpResult::ProtocolError;
      bool closed = false;
      HttpResult r = Fill(&closed);
      if (r != HttpResult::Ok) return r;
      // A connection that ends inside a line is an error, even if some of the line had arrived.
      if (closed) return HttpResult::ProtocolError;
    }
  }

  // Exactly n bytes, handed to emit as they come.
  HttpResult Exact(uint64_t n, const Emit& emit) {
    while (n > 0) {
      if (pos_ == buffer_.size()) {
        bool closed = false;
        HttpResult r = Fill(&closed);
        if (r != HttpResult::Ok) return r;
        // The end came before the announced length, so the body is cut short. The bytes read so
        // far have already gone to emit.
        if (closed) return HttpResult::ProtocolError;
      }
      size_t take = static_cast<size_t>(std::min<uint64_t>(n, buffer_.size() - pos_));
      if (!emit(buffer_.data() + pos_, take)) return HttpResult::SinkFailed;
      pos_ += take;
      n -= take;
    }
    return HttpResult::Ok;
  }

  // Everything up to the end of the connection.
  HttpResult ToEnd(const Emit& emit) {
    for (;;) {
      // Buffered bytes go first, because the Fill that completed the headers may have brought the
      // start of the body too.
      if (pos_ < buffer_.size()) {
        if (!emit(buffer_.data() + pos_, buffer_.size() - pos_)) return HttpResult::SinkFailed;
        pos_ = buffer_.size();
      }
      bool closed = false;
      HttpResult r = Fill(&closed);
      if (r != HttpResult::Ok) return r;
      // Without a length or chunks, the close of the connection is the regular end of the body,
      // unlike in Line and Exact.
      if (closed) return HttpResult::Ok;
    }
  }

 private:
  // Waits for more bytes and appends them; unread bytes are kept, so a half-received line
  // survives. *closed is set only when the result is Ok, and means the peer has sent its last
  // byte.
  HttpResult Fill(bool* closed) {
    // Dropping the consumed bytes keeps the buffer from holding the whole body as it streams
    // through.
    if (pos_ > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    uint32_t waitMs = clock_.NextWaitMs();
    if (waitMs == 0) return HttpResult::Timeout;
    char chunk[16384];
    size_t got = 0;
    SocketResult r = socket_.Receive(chunk, sizeof chunk, &got, waitMs);
    if (r == SocketResult::Timeout) return HttpResult::Timeout;
    if (r != SocketResult::Ok) return HttpResult::ProtocolError;
    *closed = got == 0;
    buffer_.append(chunk, got);
    return HttpResult::Ok;
  }

  TcpSocket& socket_;
  const HttpClock& clock_;
  std::string buffer_;
  // Index of the first unread byte in buffer_, at most its size.
  size_t pos_ = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Head {
  int32_t status = 0;
  std::string location;
  bool chunked = false;
  // Tells "Content-Length: 0", a body that ends at once, from no length at all, where the body
  // runs to the close.
  bool hasLength = false;
  uint64_t length = 0;
};

bool ParseDecimal64(const std::string& text, uint64_t* out) {
  // Eighteen digits stay below 10^18, which fits 64 bits, so the loop needs no overflow check.
  if (text.empty() || text.size() > 18) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = v;
  return true;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// The status line and headers of one response; up to maxInterim interim
// (1xx) responses before it are skipped, more are a protocol error.
HttpResult ReadHead(Reader& reader, int32_t maxInterim, Head* head) {
  for (int32_t interim = 0;; ++interim) {
    // With maxInterim 1, one interim response is skipped; after a second one this test fails the
    // request. Each round starts with a fresh Head, so nothing from an interim response reaches
    // the final one.
    if (interim > maxInterim) return HttpResult::ProtocolError;
    *head = Head();
    std::string line;
    HttpResult r = reader.Line(&line);
    if (r != HttpResult::Ok) return r;
    // "HTTP/1.1 200" is exactly 12 characters: the space is at index 8 and the status at 9 to 11.
    // The reason text after it is optional and ignored.
    if (line.size() < 12 || !StartsNoCase(line, "HTTP/1.") || line[8] != ' ' || !IsDigit(line[9]) ||
        !IsDigit(line[10]) || !IsDigit(line[11]))
      return HttpResult::ProtocolError;
    head->status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    size_t headerBytes = 0;
    for (;;) {
      if ((r = reader.Line(&line)) != HttpResult::Ok) return r;
      if (line.empty()) break;
      headerBytes += line.size();
      if (headerBytes > kMaxHeaderBytes) return HttpResult::ProtocolError;
      size_t colon = line.find(':');
      if (colon == std::string::npos) return HttpResult::ProtocolError;
      std::string name = Trim(line.substr(0, colon));
      std::string value = Trim(line.substr(colon + 1));
      if (EqualsNoCase(name, "Location")) {
        head->location = value;
      } else if (EqualsNoCase(name, "Transfer-Encoding")) {
        // Only the last coding listed decides the framing: "gzip, chunked" is chunked.
        size_t comma = value.rfind(',');
        head->chunked =
            EqualsNoCase(Trim(comma == std::string::npos ? value : value.substr(comma + 1)), "chunked");
      } else if (EqualsNoCase(name, "Content-Length")) {
        uint64_t n = 0;
        // A repeated Content-Length is accepted when it agrees with the first; differing values
        // leave the body's end uncertain.
        if (!ParseDecimal64(value, &n) || (head->hasLength && n != head->length))
          return HttpResult::ProtocolError;
        head->hasLength = true;
        head->length = n;
      }
    }
    if (head->status >= 200) return HttpResult::Ok;
  }
}

// Each chunk is a hexadecimal size line, that many bytes and an empty line; size 0 ends the body.
// "1A;x=1" loses its extension after ";" and gives 26 bytes.
HttpResult ReadChunked(Reader& reader, const Emit& emit) {
  for (;;) {
    std::string line;
    HttpResult r = reader.Line(&line);
    if (r != HttpResult::Ok) return r;
    line = Trim(line.substr(0, line.find(';')));
    // Fifteen hex digits are 60 bits, so the size cannot overflow before it is compared with
    // kMaxChunk.
    if (line.empty() || line.size() > 15) return HttpResult::ProtocolError;
    uint64_t size = 0;
    for (char c : line) {
      int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : std::isxdigit(static_cast<unsigned char>(c))
                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                      : -1;
      if (digit < 0) return HttpResult::ProtocolError;
      size = size * 16 + static_cast<uint64_t>(digit);
    }
    if (size > kMaxChunk) return HttpResult::ProtocolError;
    if (size == 0) {
      do {  // trailer lines up to the empty line
        if ((r = reader.Line(&line)) != HttpResult::Ok) return r;
      } while (!line.empty());
      return HttpResult::Ok;
    }
    if ((r = reader.Exact(size, emit)) != HttpResult::Ok) return r;
    // The line end after the data must follow directly; anything before it means the size and the
    // data disagree.
    if ((r = reader.Line(&line)) != HttpResult::Ok) return r;
    if (!line.empty()) return HttpResult::ProtocolError;
  }
}

bool IsRedirectStatus(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

HttpResult HttpFetch(const HttpRequest& request, HttpResponse* response, const HttpOptions& options,
                     const HttpSink& sink) {
  // Copies, because a redirect changes them for the next round while the request stays as the
  // caller gave it.
  std::string url = request.url;
  std::string method = request.method;
  std::string body = request.body;
  // A line end in the content type would start a new header line in the message.
  for (char c : request.contentType)
    if (static_cast<unsigned char>(c) < 0x20) return HttpResult::BadUrl;
  *response = HttpResponse();
  HttpClock clock(options);
  for (int32_t redirects = 0;; ++redirects) {
    Location where;
    HttpResult r = ParseLocation(url, &where);
    if (r != HttpResult::Ok) return r;
    // A new socket each round, so the unread body of a redirect reply cannot mix with the next
    // response.
    TcpSocket socket;
    uint32_t waitMs = clock.NextWaitMs();
    if (waitMs == 0) return HttpResult::Timeout;
    if ((r = FromSocket(socket.Connect(where.host, where.port, waitMs))) != HttpResult::Ok) return r;

    // ParseLocation took the brackets off an IPv6 address; the Host header needs them back to set
    // the address apart from the port, as in "[::1]:8080".
    std::string host = where.host.find(':') != std::string::npos ? "[" + where.host + "]" : where.host;
    if (where.port != 80) host += ":" + std::to_string(where.port);
    std::string message = method + " " + where.target + " HTTP/1.1\r\nHost: " + host +
                          "\r\nUser-Agent: Kemra\r\nAccept: */*\r\nConnection: close\r\n";
    // A POST with an empty body still states a length of 0. A request turned into a GET by a
    // redirect has an empty body and skips both headers.
    if (!body.empty() || method == "POST") {
      if (!request.contentType.empty()) message += "Content-Type: " + request.contentType + "\r\n";
      message += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    message += "\r\n";
    message += body;
    if ((waitMs = clock.NextWaitMs()) == 0) return HttpResult::Timeout;
    if ((r = FromSocket(socket.SendAll(message.data(), message.size(), waitMs))) != HttpResult::Ok) return r;

    Reader reader(socket, clock);
    Head head;
    if ((r = ReadHead(reader, options.maxInterim, &head)) != HttpResult::Ok) return r;
    // Set before the redirect check, so TooManyRedirects still leaves the last status and location
    // in the response.
    response->status = head.status;
    response->url = url;
    if (IsRedirectStatus(head.status) && !head.location.empty()) {
      // With maxRedirects 0 the first redirect already ends here.
      if (redirects >= options.maxRedirects) return HttpResult::TooManyRedirects;
      url = ResolveRedirect(url, head.location);
      // 307 and 308 repeat the request with its method and body; the other redirects go on as a
      // plain GET.
      if (head.status != 307 && head.status != 308) {
        method = "GET";
        body.clear();
      }
      continue;
    }
    bool success = head.status >= 200 && head.status < 300;
    // The sink gets only the body of a successful reply. The result is still Ok, so the caller
    // must look at the status.
    if (sink && !success) return HttpResult::Ok;
    // These statuses carry no body, whatever the headers say.
    if (head.status == 204 || head.status == 304) return HttpResult::Ok;
    const uint64_t limit = options.maxBodyBytes;
    // A body announced as too large is refused before any of it is handed on; the other framings
    // are caught by the running count in emit.
    if (limit != 0 && !head.chunked && head.hasLength && head.length > limit) return HttpResult::TooLarge;
    // Chunked framing overrides Content-Length; 0 also stands for a length not known.
    response->contentLength = !head.chunked && head.hasLength ? head.length : 0;
    uint64_t received = 0;
    bool tooLarge = false;
    Emit emit = [&](const char* data, size_t n) {
      received += n;
      // The piece that crosses the limit is dropped whole: with a limit of 10 and pieces of 8 and
      // 5 bytes, only the first 8 are delivered.
      if (limit != 0 && received > limit) {
        tooLarge = true;
        return false;
      }
      if (sink) return sink(data, n);
      response->body.append(data, n);
      return true;
    };
    if (head.chunked)
      r = ReadChunked(reader, emit);
    else if (head.hasLength)
      r = reader.Exact(head.length, emit);
    else
      r = reader.ToEnd(emit);
    // Stopping at the limit makes the reader return SinkFailed, so the flag is needed to tell that
    // from a sink that refused data.
    return tooLarge ? HttpResult::TooLarge : r;
  }
}

}  // namespace platform
