// The account picture from the note database.

#include "qbclient/ui/common/AccountPicture.h"

#include "qbclient/core/buffers/BufferStream.h"
#include "qbclient/core/resources/Images.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/ui/common/ImageConversion.h"

namespace {

// The note database the process has open; null while none is.
CQBBase* OpenNoteDatabase()
{
    const CBaseController* controller = CBaseController::Peek();
    return controller && controller->IsDatabaseOpen() ? controller->GetNoteDatabase() : nullptr;
}

// A stored blob counts only when it holds bytes: an empty one is no picture.
bool ReadPicture(CQBBase& base, UINT uid, AttrDict attr, CBuffer& out)
{
    return uid != 0 && base.GetBlob(uid, base.Aid(attr), out) && out.GetSize() > 0;
}

}  // namespace

bool LoadAccountPictureData(CQBBase& base, CBuffer& out)
{
    out.SetSize(0);
    if (ReadPicture(base, base.GetBaseItemUid(), AttrDict::USER_PHOTOIMAGEDATA, out))
        return true;
    out.SetSize(0);
    const UINT userId = base.GetAccountUserId();
    if (userId != 0 && ReadPicture(base, base.FindUserByUserId(userId), AttrDict::USER_IMAGEDATA, out))
        return true;
    out.SetSize(0);
    return false;
}

bool LoadAccountPictureData(CBuffer& out)
{
    out.SetSize(0);
    CQBBase* base = OpenNoteDatabase();
    return base && LoadAccountPictureData(*base, out);
}

bool LoadAccountPicture(CQBBase& base, CImage& out)
{
    out.Destroy();
    CBufferStream bytes;
    return LoadAccountPictureData(base, bytes) && LoadImageFromStream(out, &bytes) && !out.IsNull();
}

bool LoadAccountPicture(CImage& out)
{
    out.Destroy();
    CQBBase* base = OpenNoteDatabase();
    return base && LoadAccountPicture(*base, out);
}

bool HasAccountPicture(CQBBase& base)
{
    CImage image;
    return LoadAccountPicture(base, image);
}

bool HasAccountPicture()
{
    CImage image;
    return LoadAccountPicture(image);
}

bool GetAccountPictureDataUrl(CQBBase& base, CString& out)
{
    out.Empty();
    CBuffer bytes;
    return LoadAccountPictureData(base, bytes) && MakeImageDataUrl(bytes.GetData(), bytes.GetSize(), out);
}

bool GetAccountPictureDataUrl(CString& out)
{
    out.Empty();
    CQBBase* base = OpenNoteDatabase();
    return base && GetAccountPictureDataUrl(*base, out);
}
