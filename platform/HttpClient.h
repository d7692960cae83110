// A small HTTP/1.1 client under the URL downloads: one request per
// connection (GET or POST), status codes, bodies sized by Content-Length, by
// chunked transfer coding or by the end of the connection, redirects up to a
// limit, a time limit on every wait and a deadline for the whole request.
// Plain http only: there is no TLS.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // "http://host[:port][/path][?query][#fragment]"
  std::string contentType;     // sent with a body
  std::string body;            // sent when not empty
};

struct HttpOptions {
  uint32_t timeoutMs = 30000;    // the longest wait for a connection or for any byte
  uint32_t deadlineMs = 120000;  // the longest the whole request may take, redirects included
  int32_t maxRedirects = 5;      // redirects followed before the request fails
  int32_t maxInterim = 4;        // interim (1xx) replies accepted before one response
  uint64_t maxBodyBytes = 0;     // the longest body of the final response; 0: no limit
};

struct HttpResponse {
  int32_t status = 0;          // of the last response
  std::string url;             // the location that answered (after redirects)
  std::string body;            // the body, unless a sink took it
  uint64_t contentLength = 0;  // the final response's Content-Length, set before its body; 0 when none
};

enum class HttpResult {
  Ok,                 // a response arrived (any status)
  BadUrl,             // not an http location, or no host
  UnsupportedScheme,  // a scheme other than http (https among them)
  HostNotFound,
  CannotConnect,
  Timeout,
  ProtocolError,  // the reply is not HTTP, or its body is cut or malformed
  TooManyRedirects,
  SinkFailed,  // the sink refused bytes
  TooLarge,    // the body is longer than the options allow
};

// Receives the body of the final response as it arrives; false stops the
// transfer (HttpResult::SinkFailed). Bodies of redirects and of responses
// whose status is not 2xx are never passed to it.
typedef std::function<bool(const char* data, size_t n)> HttpSink;

// Runs the request and follows redirects: 301, 302 and 303 continue with GET
// and no body, 307 and 308 repeat the method and body; a Location is absolute
// when it begins with a scheme ("name:"), else relative to the location that
// sent it. Past the deadline the request fails with Timeout. Characters a request
// target may not hold (controls, blanks, bytes above 0x7E) are sent escaped,
// "\" as "/"; "%" sequences are sent as they are. Without a sink the body of
// the final response is kept in response->body.
HttpResult HttpFetch(const HttpRequest& request, HttpResponse* response, const HttpOptions& options = {},
                     const HttpSink& sink = nullptr);

}  // namespace platform

KEMRA_PLATFORM_API_END
