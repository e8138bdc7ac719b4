#include "qbclient/sync/download/StoredPreferences.h"

#include "qbclient/api/wire/BoundedBinaryProtocol.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/store/notedb/QBBase.h"

#include <thrift/transport/TBufferTransports.h>

namespace qbsync {

bool LoadStoredPreferences(CQBBase* base, quillbox::orbis::Preferences& preferences)
{
    preferences = quillbox::orbis::Preferences();
    if (!base || !base->IsOpen() || !(base->GetOpenFlags() & 1))
        return false;
    CBuffer record;
    if (!base->GetBlob(base->GetBaseItemUid(), base->Aid(AttrDict::ORBIS_PREFERENCES), record) ||
        record.GetSize() == 0)
        return false;
    try {
        auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
            const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(record.GetData())),
            static_cast<uint32_t>(record.GetSize()));
        CBoundedBinaryProtocol protocol(buffer);
        preferences.read(&protocol);
    } catch (const std::exception&) {
        preferences = quillbox::orbis::Preferences();
        return false;
    }
    return true;
}

const std::vector<std::string>* FindPreference(const quillbox::orbis::Preferences& preferences,
                                               const std::string& name)
{
    const auto found = preferences.preferences.find(name);
    return found == preferences.preferences.end() ? nullptr : &found->second;
}

}  // namespace qbsync
