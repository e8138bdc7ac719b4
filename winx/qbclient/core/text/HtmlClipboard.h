#pragma once
// The "HTML Format" clipboard block: a text header with byte offsets, an
// optional source URL, and an HTML document whose body holds the copied
// fragment between the fragment markers. Callers put the block on the
// clipboard under the registered "HTML Format".

#include "platform/String.h"

class CBuffer;

struct CHtmlClipboardContext {
    CString head;       // HTML for the document's head; none when empty
    CString sourceUrl;  // the "SourceURL" line; none when empty
};

// Appends the block (UTF-8, ending in one zero byte) to `out` after what it
// already holds; the header's offsets count from the start of `out`. An
// empty fragment gives the header (and the source URL) only, with every
// offset left at zero. Leading line breaks, tabs and spaces of the fragment
// are dropped; control characters of the source URL are left out, so that
// it stays one header line. False only when the buffer cannot grow.
bool BuildHtmlClipboardFragment(CBuffer& out, const char16_t* fragment, const CHtmlClipboardContext& context);
