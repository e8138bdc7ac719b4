#include "testing/TeamAccountDatabase.h"

#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "platform/File.h"

#include <map>

namespace coralink::testing {

namespace {

constexpr UINT kLocalNotebookFlags = 0x2;
constexpr UINT kDefaultBusinessNotebookFlag = 0x1;
constexpr UINT kNoCreateNotesRestriction = 0x2;
constexpr UINT kNotebookOfNoteAfl = 0x90;
constexpr UINT kActiveNotes = 0;
constexpr UINT kLinkedNotes = 2;

std::string Content(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<!DOCTYPE qb-note SYSTEM \"http://xml.coralink.halvora.com/pub/qbml2.dtd\">\r\n"
           "<qb-note>" + body + "</qb-note>\r\n";
}

class CTeamAccountWriter {
public:
    CTeamAccountWriter(CQBBase& base, const TeamAccount& account) : m_base(base), m_account(account) {}

    bool Write(CTran& tran)
    {
        if (!m_base.LoadBaseItem(tran)->SetUIntAttr(m_base.Aid(AttrDict::BUSINESS_ID), m_account.businessId))
            return false;
        for (const TeamNotebook& notebook : m_account.notebooks) {
            if (!WriteNotebook(tran, notebook))
                return false;
        }
        for (const TeamNote& note : m_account.notes) {
            if (!WriteNote(tran, note))
                return false;
        }
        return true;
    }

private:
    bool WriteNotebook(CTran& tran, const TeamNotebook& notebook)
    {
        const CString name(notebook.name.c_str());
        const bool business = notebook.kind == TeamNotebook::Kind::Business;
        CItem* item = business ? m_base.CreateBusinessNotebookItem(tran, name.GetString())
                               : m_base.CreateNotebookItem(tran, name.GetString());
        if (!item)
            return false;
        UINT flags = notebook.kind == TeamNotebook::Kind::Local ? kLocalNotebookFlags : 0;
        if (notebook.isDefault)
            flags |= kDefaultBusinessNotebookFlag;
        if (flags && !item->SetUIntAttr(m_base.Aid(AttrDict::FLAGS), flags))
            return false;
        if (notebook.noCreateNotes &&
            !item->SetUIntAttr(m_base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS), kNoCreateNotesRestriction))
            return false;
        m_notebooks[notebook.name] = {item->GetUid(), business};
        return true;
    }

    bool WriteNote(CTran& tran, const TeamNote& note)
    {
        const auto [notebook, business] = m_notebooks.at(note.notebook);
        CItem* item = m_base.CreateNote(tran, CString(note.title.c_str()).GetString(), nullptr,
                                        business ? kLinkedNotes : kActiveNotes);
        if (!item || !tran.AddLink(item, m_base.Aid(AttrDict::NOTEBOOK), kNotebookOfNoteAfl, notebook, true))
            return false;
        std::string body = "<div>" + note.text + "</div>";
        if (note.picture) {
            const auto& bytes = m_account.picture;
            CItem* resource =
                m_base.CreateResource(tran, item, u"", bytes.data(), static_cast<UINT>(bytes.size()));
            if (!resource)
                return false;
            m_base.SetItemText(resource, m_base.Aid(AttrDict::RESOURCE_DATA_TYPE), u"image/png");
            m_base.SetItemText(resource, m_base.Aid(AttrDict::FILE_NAME),
                               CString(m_account.pictureFileName.c_str()).GetString());
            CMd5 md5;
            CString hash;
            Md5ToHex(md5, bytes.data(), bytes.size(), hash);
            body = "<qb-media hash=\"" + hash.ToUtf8() + "\" type=\"image/png\"/>";
        }
        if (!m_base.SetNoteContentUtf8(item, Content(body).c_str()))
            return false;
        std::vector<UINT> tags;
        for (const std::string& name : note.tags)
            tags.push_back(Tag(tran, name, business ? notebook : 0));
        return tags.empty() || m_base.SetNoteTagsInTran(tran, item, tags, 0);
    }

    UINT Tag(CTran& tran, const std::string& name, UINT businessNotebook)
    {
        const std::string key = std::to_string(businessNotebook) + "/" + name;
        if (const auto found = m_tags.find(key); found != m_tags.end())
            return found->second;
        const CString text(name.c_str());
        CItem* tag = businessNotebook ? m_base.CreateLinkedTagItem(tran, text.GetString(), businessNotebook)
                                      : m_base.CreateTagItem(tran, text.GetString());
        return m_tags[key] = tag ? tag->GetUid() : 0;
    }

    CQBBase& m_base;
    const TeamAccount& m_account;
    std::map<std::string, std::pair<UINT, bool>> m_notebooks;
    std::map<std::string, UINT> m_tags;
};

}  // namespace

bool BuildTeamAccountDatabase(const TeamAccount& account, const std::string& path, std::string& error)
{
    CQBBase base;
    if (!base.Open(winx::FromNativePath(path).GetString(), QBBASE_OPEN_CREATE)) {
        error = CBaseLastError::GetErrorText().ToUtf8();
        return false;
    }
    bool written = false;
    {
        CSharedLockGuard hold(&base.GetLock());
        CTran tran(&base);
        written = CTeamAccountWriter(base, account).Write(tran) && tran.Commit();
    }
    if (!written)
        error = CBaseLastError::GetErrorText().ToUtf8();
    base.Close();
    return written;
}

}  // namespace coralink::testing
