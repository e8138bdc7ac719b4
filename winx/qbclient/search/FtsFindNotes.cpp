#include "qbclient/search/FtsFindNotes.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/QBFts3.h"
#include "qbclient/store/values/UidVector.h"

#include <algorithm>

bool FtsFindNotes(CQBBase& base, CUidVector& output, const std::string& matchText, UINT typeMask)
{
    std::vector<UINT> uids;
    if (matchText.empty() || !base.GetFts().Search(uids, matchText, typeMask))
        return false;
    // In order, so that the vector fills by appending.
    std::sort(uids.begin(), uids.end());
    output.InsertAll(uids);
    return true;
}
