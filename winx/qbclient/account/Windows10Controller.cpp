#include "qbclient/account/Windows10Controller.h"

namespace {

// A package identity is what the Store gives an installed package; there is
// no such thing for this program's installations.
bool HasPackageIdentity() { return false; }

}  // namespace

CWindows10Controller::CWindows10Controller() : m_isPackaged(HasPackageIdentity()) {}

bool CWindows10Controller::ShowAlertToast(const CString&, const CString&, const CString&, const CString&)
{
    return false;
}

bool CWindows10Controller::UpdateBadgeCount(UINT) { return false; }
