#include "qbclient/account/AppLink.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"

#include "platform/Window.h"

#include <climits>
#include <string_view>

namespace {

constexpr std::u16string_view kPrefix = u"coralink:///internal/UWP/";
constexpr std::u16string_view kNote = u"note/";
constexpr std::u16string_view kNotebook = u"notebook/";
constexpr std::u16string_view kThread = u"thread/";

// The leading decimal number (an optional sign, then digits up to the first
// other character); 0 without digits. Digits beyond the range of 64 bits
// keep the largest value instead of wrapping.
long long LeadingNumber(std::u16string_view text)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    long long value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        const int digit = text[at] - u'0';
        value = value > (LLONG_MAX - digit) / 10 ? LLONG_MAX : value * 10 + digit;
    }
    return negative ? -value : value;
}

// Text that holds a slash after at least one character: what follows it.
bool AfterSlash(std::u16string_view text, std::u16string_view& rest)
{
    const size_t slash = text.find(u'/');
    if (slash == std::u16string_view::npos || slash == 0)
        return false;
    rest = text.substr(slash + 1);
    return true;
}

// The item the GUID text names, when `isKind` holds for it; 0 otherwise.
template <class IsKind>
UINT ItemOfGuid(CQBBase& base, std::u16string_view text, IsKind isKind)
{
    const CString guidText(text);
    GUID guid = GUID_NULL;
    UINT uid = 0;
    if (StringToGuid(guidText.GetString(), guid) == 0 || !base.GetItemUid(guid, uid) || !isKind(uid))
        return 0;
    return uid;
}

void BringMainWindowToFront()
{
    if (const HWND window = Global::Instance().GetMainWindow())
        PostMessageW(window, QBM_SHOWQUILLBOX, 0, 0);
}

}  // namespace

AppLinkOpeners& GetAppLinkOpeners()
{
    static AppLinkOpeners openers;
    return openers;
}

bool HandleAppLink(const CString& address)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return false;
    const std::u16string_view text(address.GetString(), static_cast<size_t>(address.GetLength()));
    if (!text.starts_with(kPrefix))
        return false;
    std::u16string_view link;
    if (!AfterSlash(text.substr(kPrefix.size()), link))
        return false;
    const UINT account = base->GetUInt(base->GetBaseItemUid(), base->Aid(AttrDict::SYNC_USERID));
    if (LeadingNumber(text.substr(kPrefix.size())) != static_cast<long long>(account))
        return false;

    const AppLinkOpeners& openers = GetAppLinkOpeners();
    if (link.starts_with(kNote)) {
        const UINT note = ItemOfGuid(*base, link.substr(kNote.size()), [&](UINT uid) { return base->IsNote(uid); });
        if (note != 0 && openers.openNote) {
            openers.openNote(note);
            BringMainWindowToFront();
        }
    } else if (link.starts_with(kNotebook)) {
        const UINT notebook =
            ItemOfGuid(*base, link.substr(kNotebook.size()), [&](UINT uid) { return base->IsNotebook(uid); });
        if (notebook != 0 && openers.selectNotebook)
            openers.selectNotebook(notebook);
    } else if (link.starts_with(kThread)) {
        const std::u16string_view ids = link.substr(kThread.size());
        std::u16string_view message;
        if (AfterSlash(ids, message)) {
            CString target;
            target.Format(u"coralink:///msg/open/%I64d/%I64d", LeadingNumber(ids), LeadingNumber(message));
            if (openers.openMessage) {
                openers.openMessage(target);
                BringMainWindowToFront();
            }
        }
    }
    return true;
}
