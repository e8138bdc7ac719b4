#include "qbclient/sync/messaging/MessageAttachmentRecipientsPermissions.h"

#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"

namespace qbsync {

namespace {

// A missing or non-numeric member counts as 0.
int32_t NumberOr0(const CJSONObject& object, const char16_t* key)
{
    const CJSONValue* value = object.GetValue(key);
    int number = 0;
    if (value && value->IsNumber())
        object.GetInt(key, number);
    return number;
}

}  // namespace

bool CMessageAttachmentRecipientsPermissions::Get(int32_t userId, int32_t& permission) const
{
    const auto found = m_permissions.find(userId);
    if (found == m_permissions.end())
        return false;
    permission = found->second;
    return true;
}

void CMessageAttachmentRecipientsPermissions::ToJson(CString& text) const
{
    CJSONObject root;
    CJSONArray* entries = root.AddArray(u"RPS");
    for (const auto& [userId, permission] : m_permissions) {
        CJSONObject* entry = entries->AddObject();
        entry->SetNumber(u"userId", userId);
        entry->SetNumber(u"p", permission);
    }
    text.Empty();
    (void)root.ToString(text, JSON_COMPACT);
}

bool CMessageAttachmentRecipientsPermissions::FromJson(const CString& text)
{
    CJSONReader reader;
    const std::unique_ptr<CJSONValue> root = reader.ParseString(text);
    if (!root)
        return false;
    m_permissions.clear();
    const CJSONArray* entries = root->IsObject() ? static_cast<const CJSONObject&>(*root).GetArray(u"RPS") : nullptr;
    if (!entries)
        return true;
    for (int i = 0; i < entries->GetCount(); ++i) {
        if (const CJSONObject* entry = entries->GetObjectAt(i))
            Set(NumberOr0(*entry, u"userId"), NumberOr0(*entry, u"p"));
    }
    return true;
}

}  // namespace qbsync
