#include "qbclient/search/FtsFindNotes.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/UidVector.h"

bool FtsFindNotes(CQBBase&, CUidVector&, const std::string& matchText, UINT)
{
    // The full-text index arrives with the commit pipeline.
    return !matchText.empty() && false;
}
