// URL texts as the shells handle them: the unescaping a shell applies to
// the content URL, the page URL and every requested URL's display name;
// a local file's URL in the engine's drive form ("file:///Z:/dir/a.kwc")
// and back; and a relative request resolved against the page.
#pragma once

#include <string>

// '%' and two hexadecimal digits become that byte; when only the first
// character after '%' is a hexadecimal digit, the byte is that digit's
// value and the next character is read again as text; a '%' not followed by
// a hexadecimal digit gives a zero byte, which ends the text; a backslash
// becomes '/'; after the first '?' a '+' becomes a blank.
std::string UnescapeShellUrl(const char* text);

// "file:///" + the engine path with its backslashes as '/'.
std::string FileUrlOfPath(const std::string& enginePath);
// The engine path a "file:" URL names (unescaped, '/' as '\', "|" after the
// drive letter as ':'); false for another scheme or a URL without a drive.
bool PathOfFileUrl(const std::string& url, std::string* enginePath);

// Whether the text begins with the (lower-case) prefix, in any case.
bool UrlStartsNoCase(const std::string& text, const char* prefix);
// Local files are for local pages only: a "file:" URL may be fetched only
// when the page is itself a local file ("file:"), so web content cannot
// read the machine's files through a shell. Null counts as no URL (false)
// or no page.
bool MayRequestUrl(const char* page, const char* url);
// Whether the text names a scheme ("name://").
bool HasUrlScheme(const std::string& url);
// A URL without "://" taken relative to the page's folder (a leading '/'
// from the page's root); an absolute one as it stands.
std::string ResolveShellUrl(const std::string& page, const std::string& url);
