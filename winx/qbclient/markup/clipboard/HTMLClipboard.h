#pragma once
// The HTML clipboard format ("HTML Format"), read side: the header with its
// byte offsets, the check that the marked part is an HTML document, and its
// conversion into a QBML note.
//
// Everything is read within the bytes of the data: offsets past the end, or
// too large for a number, refuse the data instead of reading beyond it.
//
// Threads: the caller's; the header expression is compiled once per process
// under a one-time guard.

#include "qbclient/core/buffers/Buffer.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <map>
#include <vector>

class CClipboardSnapshot;

using CMetaList = std::vector<std::map<CString, CString>>;

// Finds the CF_HTML header in `data` (not anchored): StartHTML, EndHTML and
// the source URL (empty when none). True when it matches and
// 0 < StartHTML < EndHTML <= size.
bool ParseCFHTMLHeader(const BYTE* data, size_t size, size_t& startHtml, size_t& endHtml, CString& sourceUrl);

// Converts the HTML document that CF_HTML `data` marks into QBML in `out`,
// with the `meta` attribute maps of the page appended to `metas` and the
// source URL set. True when `out` is not empty afterwards.
bool PasteHTMLClipboardData(const BYTE* data, size_t size, CBuffer& out, CMetaList& metas, CString& sourceUrl);

// The same for the "HTML Format" of a clipboard snapshot; false when the
// snapshot lacks it.
bool PasteHTMLClipboard(CBuffer& out, CMetaList& metas, CString& sourceUrl, const CClipboardSnapshot& snapshot);
