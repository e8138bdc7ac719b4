#include "qbclient/core/ResString.h"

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

}  // namespace

void RegisterResString(UINT id, const char16_t* text)
{
    CResStringTable::Instance().Set(id, text);
}

CString LoadResString(UINT id)
{
    return CResStringTable::Instance().Get(id);
}
