#include "qbclient/core/resources/ResString.h"

#include <mutex>
#include <unordered_map>

namespace {

// The process-wide string table. Looked up far more often than written, but
// registrations may come from a language library loaded on another thread,
// so every access takes the lock.
class CResStringTable {
public:
    static CResStringTable& Instance()
    {
        static CResStringTable table;
        return table;
    }

    void Set(UINT id, const char16_t* text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (text)
            m_texts[id] = CString(text);
        else
            m_texts.erase(id);
    }

    CString Get(UINT id) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_texts.find(id);
        return found == m_texts.end() ? CString() : found->second;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<UINT, CString> m_texts;
};

struct CDefaultResString {
    UINT id;
    const char16_t* text;
};

// English texts of the string ids that core and application code load
// before (or without) a language library.
constexpr CDefaultResString kDefaultResStrings[] = {
    {31001, u"en-US"},
    {31008, u"Ink note"},
    {31012, u"Untitled note"},
    {31017, u"Unsynced Notes"},
    {31018, u"Conflicting Changes"},
    {31019, u"Note Conflict "},
    {31021, u"can't be empty"},
    {31022, u"too short"},
    {31023, u"too long"},
    {31024, u"has invalid characters"},
    {31025, u"has invalid value"},
    {31170, u"Clipped: {0}"},
    {31260, u"Yesterday"},
    {31261, u"Tomorrow"},
    {31262, u"Today"},
    {31263, u"{0} minutes ago"},
    {31264, u"1 minute ago"},
    {31265, u"SourceURL:"},
    {31266, u"Author:"},
    {31267, u"Map"},
    {31575, u"Windows {0} Computer"},
    {31950, u"The Activity Log contains a detailed list of the steps the Coralink application performs, as well "
            u"as information about your account and your device."},
    {31951, u"Your Note titles, tags, Notebook names and occasionally Note content also may be included."},
    {31952, u"Halvora Tamsu treats the contents of this log as confidential, as described in its Privacy Policy "
            u"(https://halvora.com/legal/privacy)."},
    {31953, u"You may remove anything you do not want to send us."},
};

}  // namespace

const char16_t* DefaultResString(UINT id)
{
    for (const CDefaultResString& entry : kDefaultResStrings)
        if (entry.id == id)
            return entry.text;
    return nullptr;
}

void RegisterResString(UINT id, const char16_t* text)
{
    CResStringTable::Instance().Set(id, text);
}

CString LoadResString(UINT id)
{
    CString text = CResStringTable::Instance().Get(id);
    if (text.IsEmpty())
        text = DefaultResString(id);
    return text;
}
