#include "qbclient/app/base/options/JsonMemberUpdate.h"

#include "qbclient/core/json/JSONValue.h"

namespace {

// The one scheme of the four updates: `Value` is the value class of the
// update's kind; `add` stores a new member holding the value.
template <class Value, class T, class Add>
bool UpdateMember(CJSONObject* object, const CString& name, const T& value, Add add)
{
    if (!object)
        return false;
    if (CJSONValue* stored = object->GetValue(name)) {
        if (auto* same = dynamic_cast<Value*>(stored)) {
            if (same->GetValue() == value)
                return false;
            same->SetValue(value);
            return true;
        }
        object->Remove(name);
    }
    add(*object);
    return true;
}

}  // namespace

bool UpdateJsonString(CJSONObject* object, const CString& name, const CString& value)
{
    return UpdateMember<CJSONString>(object, name, value,
                                     [&](CJSONObject& target) { target.AddString(name, value); });
}

bool UpdateJsonInt(CJSONObject* object, const CString& name, int value)
{
    return UpdateMember<CJSONNumber>(object, name, static_cast<double>(value),
                                     [&](CJSONObject& target) { target.SetNumber(name, value); });
}

bool UpdateJsonDouble(CJSONObject* object, const CString& name, double value)
{
    return UpdateMember<CJSONNumber>(object, name, value,
                                     [&](CJSONObject& target) { target.SetDouble(name, value); });
}

bool UpdateJsonBool(CJSONObject* object, const CString& name, bool value)
{
    return UpdateMember<CJSONBoolean>(object, name, value,
                                      [&](CJSONObject& target) { target.SetBool(name, value); });
}
