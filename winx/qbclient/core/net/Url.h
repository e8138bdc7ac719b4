#pragma once
// URLs: cracking into components, creating, escaping and unescaping,
// canonicalising and combining, and the program's query-string handling.
//
// A URL is always split as it is given, and only then are its components
// unescaped, so an escaped character never changes the URL's structure:
// "https://trusted.com%40evil.com/" has the host "trusted.com%40evil.com"
// (never "evil.com"), "%2F" does not start a path, and "%26" or "%3D" inside
// a query value stay inside that value. Host names are never unescaped.
//
// The query map of a cracked URL holds unescaped names and values; the
// builders (BuildQueryFromParams, AppendUrlQueryParam) escape what they
// write, so a name or value can never add a parameter of its own. A pair
// nobody changed since the cracking is written back as it stood, so its
// escapes keep their meaning ("+" stays "+", "%2B" stays "%2B"), and so does
// the fragment.
//
// Escaping writes non-ASCII characters as the %XX escapes of their UTF-8
// bytes; unescaping decodes escaped UTF-8, and an escaped byte that is not
// part of valid UTF-8 stands for the character of that value (Latin-1).
// "%00" is never unescaped: a NUL would cut the text short for whoever
// reads it next.
//
// Results keep the program's buffer sizes (in characters, terminator
// included): a result that would not fit makes the operation fail.

#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <string>

// The scheme numbers of the internet functions.
enum INTERNET_SCHEME : int {
    INTERNET_SCHEME_PARTIAL = -2,
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_DEFAULT = 0,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_GOPHER = 2,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
    INTERNET_SCHEME_FILE = 5,
    INTERNET_SCHEME_NEWS = 6,
    INTERNET_SCHEME_MAILTO = 7,
    INTERNET_SCHEME_SOCKS = 8,
    INTERNET_SCHEME_JAVASCRIPT = 9,
    INTERNET_SCHEME_VBSCRIPT = 10,
    INTERNET_SCHEME_RES = 11,
};

inline constexpr int kUrlSchemeChars = 32;
inline constexpr int kUrlHostChars = 256;
inline constexpr int kUrlUserChars = 128;
inline constexpr int kUrlPasswordChars = 128;
inline constexpr int kUrlPathChars = 2048;
inline constexpr int kUrlExtraChars = 2048;
inline constexpr int kUrlCreateChars = 2048;  // cracking and creating a whole URL
inline constexpr int kUrlShellChars = 2084;   // escaping, unescaping, canonicalising, combining
inline constexpr int kFilePathChars = 260;

// Escaping modes of GetUrlEscaped and UrlEscape.
inline constexpr int URL_ESCAPE_MODE_DEFAULT = 0;
// The text is one query name or value (or one path segment): everything
// that could end it or change its meaning is escaped.
inline constexpr int URL_ESCAPE_MODE_COMPONENT = 1;

using CUrlQueryMap = std::map<CString, CString>;  // ordinal order of code units

// The query of a URL as the cracking found it: for each name of the query
// map, the pair as it stood in the URL and the value the map got from it;
// and the fragment as it stood, with its "#".
struct CCrackedQuery {
    struct Pair {
        CString rawName;
        CString rawValue;
        CString mappedValue;
    };
    std::map<CString, Pair> pairs;
    CString fragment;
};

// A cracked URL.
struct CUrlComponents {
    int schemeKind = INTERNET_SCHEME_UNKNOWN;
    CString scheme;    // e.g. "https"
    CString host;
    CString user;
    CString password;
    CString path;      // from the first slash after the host up to the query
    CString extra;     // the query and fragment, starting with "?" or "#"
    CUrlQueryMap queryParams;
    WORD port = 0;
    CCrackedQuery cracked;  // what BuildQueryFromParams keeps of the cracked URL
};

// Splits the URL, then unescapes its user, password, path and extra; the
// query map holds the unescaped parameters of the query. The port is the
// scheme's default when the URL names none. False (components emptied) when
// the URL has no scheme, a malformed port or authority, or a component too
// long for its buffer.
bool CrackUrl(const CString& url, CUrlComponents& components);

// Splits the URL without unescaping and sets only the path and the extra;
// the query map is read from the extra as it stands (ParseQueryString: names
// and values keep their escapes, and a fragment stays part of the last
// value). The other fields stay as they were.
bool CrackUrlPathAndQuery(const CString& url, CUrlComponents& components);

// Fills the map from "?a=1&b=2": a leading "?" is dropped, empty pieces are
// skipped, the value runs from the first "=" to the end of its piece (a piece
// without "=" has an empty value), a repeated name keeps its last value.
// Names and values are taken as they stand (not unescaped).
void ParseQueryString(const CString& text, CUrlQueryMap& params);

// The extra becomes "?" and the name=value pairs of the map in key order,
// joined by "&", followed by the cracked fragment; an empty map gives no
// query. A pair whose value is the one the cracking gave is written as it
// stood in the cracked URL; any other pair is escaped.
void BuildQueryFromParams(CUrlComponents& components);

// Builds a URL from the components (the query map is not consulted: call
// BuildQueryFromParams first). Unsafe characters of the path and extra are
// escaped, and the user and password are escaped so that they cannot end
// the authority. The port is written when it is not 0 and not the scheme's
// default. False for a host that holds characters no host name may hold, a
// missing scheme, or a result that does not fit.
bool CreateUrl(const CUrlComponents& components, CString& url);

// Appends name=value to the URL's query ("?" when it has none yet, else
// "&"). The name is always escaped; the value is escaped when asked, and
// otherwise must already be escaped by the caller (it is written as it is).
// False, and nothing changes, when the URL or the name is empty.
bool AppendUrlQueryParam(CString& url, const CString& name, const CString& value, bool escapeValue);

// A copy escaped in the given mode; the unchanged text when the result would
// not fit. The default mode escapes the unsafe characters of the part before
// any "?" or "#" and leaves "%" and the rest alone.
CString GetUrlEscaped(const CString& text, int mode);
// The same in place; false (text unchanged) when the result would not fit.
bool UrlEscape(CString& text, int mode);

// A copy with its escapes decoded; the unchanged text when the result would
// not fit.
CString GetUrlUnescaped(const CString& text);
void UnescapeUrlInPlace(CString& text);

// Lower-cases the scheme, resolves "." and ".." segments of the path and
// escapes unsafe characters; the URL is replaced only on success.
bool CanonicalizeUrl(CString& url);

// Resolves `relative` against `base` as a browser does, then escapes unsafe
// characters. False when the base has no scheme or the result does not fit.
bool CombineUrl(CString& result, const CString& base, const CString& relative);

// CrackUrl, then scheme + "://" + host (no port); true when that is not empty.
bool GetUrlSchemeAndHost(const CString& url, CString& schemeAndHost);

// The scheme of the URL as given (escapes are not decoded first: the scheme
// is what an opener of the URL would see); true when it is not empty.
bool GetUrlScheme(const CString& url, CString& scheme);

// The local path of a "file:" URL ("file:///home/a%20b" gives "/home/a b");
// empty for other URLs, for a file URL naming another host, and for a path
// that does not fit.
CString PathFromFileUrl(const CString& url);

// Decodes %XX escapes into bytes (every other character gives its low 8
// bits) and reads the bytes as UTF-8. False, and the text unchanged, when
// they are not valid UTF-8 or hold a NUL.
bool PercentDecodeUtf8(CString& text);
CString GetPercentDecodedUtf8(const CString& text);

// Decodes an application/x-www-form-urlencoded byte string: "+" is a space,
// %XX a byte; a "%" not followed by two hexadecimal digits ends the
// decoding there.
std::string FormUrlDecode(const std::string& text);

// What a log line may show of a URL: scheme, host (and port) and path,
// without user, password, query or fragment. Empty when it cannot be split.
CString GetUrlForLog(const CString& url);
