#pragma once
// Updates of one member of a JSON settings document that report whether the
// stored value changed, so that the caller saves the document only then.
//
// Each update: a null object changes nothing (false); a missing member is
// added (true, whatever the value); a member of the update's kind is
// compared and overwritten in place only when it differs; a member of
// another kind (a number where text is wanted, null, an array...) is
// replaced by one of the update's kind (true). Texts compare exactly (case
// matters); numbers compare as doubles, and a stored NaN never equals.

#include "platform/String.h"

class CJSONObject;

bool UpdateJsonString(CJSONObject* object, const CString& name, const CString& value);
bool UpdateJsonInt(CJSONObject* object, const CString& name, int value);
bool UpdateJsonDouble(CJSONObject* object, const CString& name, double value);
bool UpdateJsonBool(CJSONObject* object, const CString& name, bool value);
