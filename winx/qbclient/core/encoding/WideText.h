#pragma once
// Operations on a CBuffer that holds wide text: UTF-16 units, the size
// counting their bytes, with a NUL unit right after them.

#include "platform/String.h"
#include "platform/Types.h"

class CBuffer;

// Deletes `count` units from `start` and returns the new length in units.
// A buffer of less than one unit is left alone (0). A negative start deletes
// `count` units from the end (all of them when count is not below the
// length); a start at or beyond the length deletes nothing; otherwise
// min(count, length - start) units go and the tail moves down, followed by
// its NUL.
int DeleteWideText(CBuffer& buffer, int start, int count);

// The buffer takes over the other buffer's memory (freeing its own) and the
// other is left empty. NUL units at the end are then dropped from the size
// and a NUL is made to follow the text. False when there was no room for
// that NUL; the text is taken over all the same.
bool TakeWideText(CBuffer& buffer, CBuffer& other);

// The buffer's text; empty when its size is 0.
CString GetWideText(const CBuffer& buffer);
