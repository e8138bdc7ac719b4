// The window core: handing accessibility objects through WM_GETOBJECT.
#include "platform/window/Accessibility.h"

#include <deque>
#include <mutex>
#include <utility>

namespace {

// Answers waiting to be taken back, oldest first, each holding a reference.
class CHandedObjects {
public:
    static CHandedObjects& Instance()
    {
        static CHandedObjects objects;
        return objects;
    }

    ~CHandedObjects()
    {
        for (auto& entry : m_waiting)
            entry.second->Release();
    }

    LRESULT Add(IUnknown* object)
    {
        IUnknown* dropped = nullptr;
        LRESULT number = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_waiting.size() >= kMaxWaiting) {
                dropped = m_waiting.front().second;
                m_waiting.pop_front();
            }
            number = m_next;
            m_next = m_next == kLastNumber ? 1 : m_next + 1;
            m_waiting.emplace_back(number, object);
        }
        if (dropped)
            dropped->Release();
        return number;
    }

    IUnknown* Take(LRESULT number)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->first == number) {
                IUnknown* object = it->second;
                m_waiting.erase(it);
                return object;
            }
        }
        return nullptr;
    }

private:
    static constexpr size_t kMaxWaiting = 256;
    static constexpr LRESULT kLastNumber = 0x7FFFFFFF;

    std::mutex m_mutex;
    std::deque<std::pair<LRESULT, IUnknown*>> m_waiting;
    LRESULT m_next = 1;
};

}  // namespace

LRESULT LresultFromObject(REFIID iid, WPARAM, LPUNKNOWN object)
{
    if (!object)
        return E_INVALIDARG;
    void* asked = nullptr;
    const HRESULT hr = object->QueryInterface(iid, &asked);
    if (FAILED(hr) || !asked)
        return hr;
    return CHandedObjects::Instance().Add(static_cast<IUnknown*>(asked));
}

HRESULT ObjectFromLresult(LRESULT result, REFIID iid, WPARAM, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IUnknown* handed = result > 0 ? CHandedObjects::Instance().Take(result) : nullptr;
    if (!handed)
        return E_INVALIDARG;
    const HRESULT hr = handed->QueryInterface(iid, object);
    handed->Release();
    return hr;
}
