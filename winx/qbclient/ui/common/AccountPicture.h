#pragma once
// The account's own picture, read from the note database: as bytes, as an
// image or as a data URL for web pages.
//
// The picture is the base item's account picture; an account that has none
// there shows the picture of its own member in the users list (the member
// whose user id is the account's). Each form comes twice: on a given note
// database, and on the database the process has open (false while none is
// open).

#include "platform/GdiImage.h"
#include "platform/Types.h"

class CBuffer;
class CQBBase;

// The picture's bytes; true when there were any (the buffer is emptied
// first).
bool LoadAccountPictureData(CQBBase& base, CBuffer& out);
bool LoadAccountPictureData(CBuffer& out);

// Whether the picture decodes into an image.
bool HasAccountPicture(CQBBase& base);
bool HasAccountPicture();

// The picture decoded into a 32-bit image; false (and no bitmap) when there
// is none or it does not decode.
bool LoadAccountPicture(CQBBase& base, CImage& out);
bool LoadAccountPicture(CImage& out);

// "data:<type>;base64,<bytes>" of the picture, when its bytes are PNG, JPEG,
// GIF, BMP or WebP; false and an empty output otherwise.
bool GetAccountPictureDataUrl(CQBBase& base, CString& out);
bool GetAccountPictureDataUrl(CString& out);
