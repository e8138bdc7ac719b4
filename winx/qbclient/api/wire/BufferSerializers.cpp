#include "qbclient/api/wire/BufferSerializers.h"

#include "qbclient/store/notedb/QBBase.h"

namespace qbsync {

using namespace quillbox::orbis;

bool SerializeUserProfile(const UserProfile& profile, CBuffer& buffer)
{
    return WriteStructToBuffer(profile, buffer);
}

bool SerializeNotebook(const Notebook& notebook, CBuffer& buffer)
{
    return WriteStructToBuffer(notebook, buffer);
}

bool DeserializeNotebook(Notebook& notebook, const CBuffer& buffer)
{
    return ReadStructFromBuffer(notebook, buffer);
}

bool SerializeAccountLimits(const AccountLimits& limits, CBuffer& buffer)
{
    return WriteStructToBuffer(limits, buffer);
}

bool DeserializeAccountLimits(AccountLimits& limits, const CBuffer& buffer)
{
    return ReadStructFromBuffer(limits, buffer);
}

bool StoreUserProfile(CQBBase& base, CTran& tran, UINT item, const UserProfile& profile)
{
    CBuffer bytes;
    return SerializeUserProfile(profile, bytes) &&
           base.SetBlobInTran(tran, item, base.Aid(AttrDict::ORBIS_USERPROFILE), bytes.GetData(), bytes.GetSize());
}

bool StoreNotebookStruct(CQBBase& base, CTran& tran, UINT item, const Notebook& notebook)
{
    CBuffer bytes;
    return SerializeNotebook(notebook, bytes) &&
           base.SetBlobInTran(tran, item, base.Aid(AttrDict::ORBIS_NOTEBOOK), bytes.GetData(), bytes.GetSize());
}

bool LoadNotebookStruct(CQBBase& base, UINT item, Notebook& notebook, CTran* tran)
{
    CBuffer bytes;
    const UINT aid = base.Aid(AttrDict::ORBIS_NOTEBOOK);
    const bool read = tran ? base.GetBlobInTran(*tran, item, aid, bytes) : base.GetBlob(item, aid, bytes);
    return read && DeserializeNotebook(notebook, bytes);
}

}  // namespace qbsync
