#pragma once
// The side task of the account phase that keeps the user's photo in the
// note database, so that it shows offline: the picture at USER_PHOTOURL
// (450 pixels) is stored as USER_PHOTOIMAGEDATA, and bit 0x40 of the base
// item's LOCAL_FLAGS keeps later runs from fetching it again.
//
// The account's token goes with the request as the cookie "auth" only
// when the photo lives on the service's own host (or a subdomain) over
// https, or over plain http on this machine's loopback; a photo anywhere
// else is fetched without it.

#include "qbclient/sync/base/SyncTask.h"

#include "platform/String.h"

class CBuffer;
class CQBBase;

namespace qbsync {

inline constexpr UINT kPhotoStoredFlag = 0x40;

class CSyncGetPhotoTask : public CSyncTask {
public:
    static constexpr UINT kPhotoSize = 450;

    CSyncGetPhotoTask(CQBBase* base, void* context, const CString& url);
    DWORD Run() override;
    bool DownloadPhoto(CBuffer& photo);
    const CString& GetUrl() const { return m_url; }

private:
    CString m_url;
};

// Whether the token may travel with a request for `url`.
bool IsServiceCookieUrl(const CString& url);

}  // namespace qbsync
