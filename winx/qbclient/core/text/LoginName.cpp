#include "qbclient/core/text/LoginName.h"

LoginNameParts SplitLoginName(const CString& login)
{
    LoginNameParts parts;
    const int separator = login.GetLength() > 1 ? login.Find(u'#', 1) : -1;
    if (separator > 0) {
        parts.name = login.Left(separator);
        parts.host = login.Mid(separator + 1);
    } else {
        parts.name = login;
    }
    parts.nameHasAtSign = parts.name.Find(u'@') >= 0;
    return parts;
}
