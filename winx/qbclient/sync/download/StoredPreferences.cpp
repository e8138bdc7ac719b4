#include "qbclient/sync/download/StoredPreferences.h"

#include "qbclient/api/wire/StructBuffer.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/store/notedb/QBBase.h"

namespace qbsync {

bool LoadStoredPreferences(CQBBase& base, quillbox::orbis::Preferences& preferences)
{
    preferences = quillbox::orbis::Preferences();
    if (!base.IsOpen() || !(base.GetOpenFlags() & 1))
        return false;
    CBuffer record;
    if (!base.GetBlob(base.GetBaseItemUid(), base.Aid(AttrDict::ORBIS_PREFERENCES), record) || record.GetSize() == 0)
        return false;
    if (ReadStructFromBuffer(preferences, record))
        return true;
    preferences = quillbox::orbis::Preferences();
    return false;
}

const std::vector<std::string>* FindPreference(const quillbox::orbis::Preferences& preferences,
                                               const std::string& name)
{
    const auto found = preferences.preferences.find(name);
    return found == preferences.preferences.end() ? nullptr : &found->second;
}

}  // namespace qbsync
