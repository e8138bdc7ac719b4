#include "qbink/kx/Error.h"

#include "qbink/kx/ThreadSlots.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace kx {

namespace {

// The process-wide table of facility names, in the order of registration.
class FacilityRegistry {
public:
    int32_t Register(const char* name, bool copy)
    {
        if (!name)
            return 0;
        std::lock_guard lock(m_lock);
        for (size_t i = 0; i < m_names.size(); ++i) {
            if (std::strcmp(m_names[i], name) == 0)
                return static_cast<int32_t>(i + 1);
        }
        if (copy) {
            m_copies.push_back(std::make_unique<std::string>(name));
            name = m_copies.back()->c_str();
        }
        m_names.push_back(name);
        return static_cast<int32_t>(m_names.size());
    }

    const char* NameOf(int32_t id)
    {
        std::lock_guard lock(m_lock);
        if (id < 1 || static_cast<size_t>(id) > m_names.size())
            return nullptr;
        return m_names[static_cast<size_t>(id - 1)];
    }

private:
    std::mutex m_lock;
    std::vector<const char*> m_names;
    std::vector<std::unique_ptr<std::string>> m_copies;
};

FacilityRegistry& Registry()
{
    static FacilityRegistry registry;
    return registry;
}

// Made on first use and kept to the end of the process, so raising it never
// allocates again.
Error& OutOfMemoryRecord()
{
    static Error record{facilityId(kCoreFacility), 1, "out of memory"};
    return record;
}

void ReleaseRecord(void* value)
{
    auto* record = static_cast<Error*>(value);
    if (record != &OutOfMemoryRecord())
        delete record;
}

uint32_t LastErrorKey()
{
    static const uint32_t key = ThreadSlots::newKey();
    return key;
}

void SetLastError(Error* record)
{
    void* previous = ThreadSlots::set(LastErrorKey(), record, ReleaseRecord);
    if (previous)
        ReleaseRecord(previous);
}

}  // namespace

int32_t registerName(const char* name)
{
    return Registry().Register(name, true);
}

int32_t registerStaticName(const char* name)
{
    return Registry().Register(name, false);
}

const char* nameOf(int32_t id)
{
    return Registry().NameOf(id);
}

int32_t facilityId(const char* staticName)
{
    return registerStaticName(staticName);
}

void raise(int32_t facility, int32_t code, const char* message)
{
    Error* record = new (std::nothrow) Error;
    if (!record)
        return;
    try {
        record->facility = facility;
        record->code = code;
        record->message = message ? message : "";
    } catch (const std::bad_alloc&) {
        delete record;
        return;
    }
    SetLastError(record);
}

void raiseIn(const char* staticFacility, int32_t code, const char* message)
{
    raise(facilityId(staticFacility), code, message);
}

void raiseOutOfMemory()
{
    SetLastError(&OutOfMemoryRecord());
}

const Error* lastError()
{
    return static_cast<const Error*>(ThreadSlots::get(LastErrorKey()));
}

}  // namespace kx
