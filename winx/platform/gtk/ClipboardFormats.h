#pragma once
// The clipboard's formats as the desktop's programs trade them, both ways:
// CF_UNICODETEXT ↔ UTF-8 text, "HTML Format" (CF_HTML, its header of byte
// offsets before the document) ↔ text/html, CF_DIB ↔ an image (PNG on the
// wire), CF_HDROP ↔ text/uri-list. Every length and offset inside data is
// checked against the data's size before use.

#include "platform/Types.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>
#include <vector>

namespace winx::clipboard {

// UTF-16 text up to its NUL (or the end) as UTF-8; nullopt when it is not
// valid UTF-16.
std::optional<std::string> Utf8OfUnicodeText(const std::vector<BYTE>& bytes);
// UTF-8 text as CF_UNICODETEXT, with its NUL.
std::vector<BYTE> UnicodeTextOfUtf8(const std::string& text);

// The HTML document CF_HTML data marks (StartHTML to EndHTML), or the
// fragment when only that is marked; nullopt when the header is missing or
// its offsets do not fit the data.
std::optional<std::string> HtmlOfCfHtml(const std::vector<BYTE>& bytes);
// An HTML document or fragment (UTF-8) as CF_HTML, its fragment marked.
std::vector<BYTE> CfHtmlOfHtml(const std::string& html);
// text/html as another program sends it: UTF-8, or UTF-16 with a byte-order
// mark; nullopt when it is neither.
std::optional<std::string> Utf8OfHtmlTarget(const std::vector<BYTE>& bytes);

// A 24- or 32-bit uncompressed DIB (header, optional masks and colour
// table, rows) as an image; null when it is not one of those or does not
// fit its size. A 32-bit DIB whose alpha bytes are all 0 is opaque.
GdkPixbuf* PixbufOfDib(const std::vector<BYTE>& bytes);
// An image as a 32-bit bottom-up DIB with its alpha; empty when too large.
std::vector<BYTE> DibOfPixbuf(GdkPixbuf* pixbuf);

// The file names of CF_HDROP data, as UTF-8 paths; nullopt when malformed.
std::optional<std::vector<std::string>> PathsOfHdrop(const std::vector<BYTE>& bytes);
// Paths (UTF-8) as CF_HDROP data with wide names.
std::vector<BYTE> HdropOfPaths(const std::vector<std::string>& paths);

}  // namespace winx::clipboard
