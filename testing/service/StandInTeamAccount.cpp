#include "testing/service/StandInTeamAccount.h"

#include "qbclient/core/crypto/Md5.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace coralink::testing {

namespace {

std::string EscapeXmlText(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A note's content as the service keeps it, around the body's mark-up.
std::string NoteDocument(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE qb-note SYSTEM \"http://xml.coralink.halvora.com/pub/qbml2.dtd\">\n"
           "<qb-note>" +
           body + "</qb-note>";
}

// A text note: one div of text.
std::string NoteContent(const std::string& text)
{
    return NoteDocument("<div>" + EscapeXmlText(text) + "</div>");
}

// The picture note: one qb-media showing its one resource, the account's
// picture, by the MD5 of its bytes.
std::string PictureContent(const CMd5& md5)
{
    CString hash;
    Md5DigestToHex(md5.GetDigest(), hash);
    return NoteDocument("<qb-media hash=\"" + hash.ToUtf8() + "\" type=\"image/png\"/>");
}

// One account's share of the description on the service: its notebooks
// (GUID by name), the tags of their notes and the notes themselves.
class CAccountSeeder {
public:
    CAccountSeeder(CStandInService& service, const TeamAccount& account, int32_t serviceAccount)
        : m_service(service), m_account(account), m_serviceAccount(serviceAccount)
    {
    }

    void PutNotebook(const TeamNotebook& notebook)
    {
        quillbox::orbis::Notebook item;
        item.__set_name(notebook.name);
        if (notebook.noCreateNotes) {
            quillbox::orbis::NotebookRestrictions restrictions;
            restrictions.__set_noCreateNotes(true);
            item.__set_restrictions(restrictions);
        }
        if (notebook.kind == TeamNotebook::Kind::Business) {
            // alice keeps the business's notebooks in her list; the
            // default one is marked so in her settings.
            quillbox::orbis::NotebookRecipientSettings settings;
            settings.__set_inMyList(true);
            if (notebook.isDefault)
                settings.__set_recipientStatus(kRecipientStatusDefault);
            item.__set_recipientSettings(settings);
        }
        m_notebookGuids[notebook.name] = m_service.PutNotebook(m_serviceAccount, item);
    }

    // The tags first (a chunk's notes name tags of earlier USNs), then the
    // notes of this account's notebooks.
    void PutNotes()
    {
        std::set<std::string> tags;
        for (const TeamNote& note : m_account.notes) {
            if (m_notebookGuids.count(note.notebook))
                tags.insert(note.tags.begin(), note.tags.end());
        }
        std::map<std::string, std::string> tagGuids;
        for (const std::string& name : tags) {
            quillbox::orbis::Tag tag;
            tag.__set_name(name);
            tagGuids[name] = m_service.PutTag(m_serviceAccount, tag);
        }
        for (const TeamNote& note : m_account.notes) {
            const auto notebook = m_notebookGuids.find(note.notebook);
            if (notebook == m_notebookGuids.end())
                continue;
            quillbox::orbis::Note item;
            item.__set_title(note.title);
            item.__set_notebookGuid(notebook->second);
            // 1 March 2024, noon UTC: the demo's notes have a fixed age.
            constexpr int64_t kCreated = 1709294400000;
            item.__set_created(kCreated);
            item.__set_updated(kCreated);
            item.__set_active(true);
            std::vector<std::string> noteTags;
            for (const std::string& name : note.tags)
                noteTags.push_back(tagGuids[name]);
            item.__set_tagGuids(noteTags);
            if (!note.picture) {
                m_service.PutNote(m_serviceAccount, item, NoteContent(note.text));
                continue;
            }
            // The resource names its note, so the note's GUID is chosen here.
            item.__set_guid(PictureNoteGuid());
            quillbox::orbis::Resource resource;
            resource.__set_guid(PictureResourceGuid());
            resource.__set_noteGuid(item.guid);
            resource.__set_mime("image/png");
            CMd5 md5;
            md5.Compute(m_account.picture.data(), m_account.picture.size());
            const std::string hash(reinterpret_cast<const char*>(md5.GetDigest()), CMd5::kDigestSize);
            resource.data.__set_body(std::string(m_account.picture.begin(), m_account.picture.end()));
            resource.data.__set_size(static_cast<int32_t>(m_account.picture.size()));
            resource.data.__set_bodyHash(hash);
            resource.__isset.data = true;
            quillbox::orbis::ResourceAttributes attributes;
            attributes.__set_fileName(m_account.pictureFileName);
            resource.__set_attributes(attributes);
            item.__set_resources({resource});
            m_service.PutNote(m_serviceAccount, item, PictureContent(md5));
        }
    }

private:
    static constexpr int32_t kRecipientStatusDefault = 3;
    static std::string PictureNoteGuid() { return "7e57a11c-0000-4000-8000-00000000a001"; }
    static std::string PictureResourceGuid() { return "7e57a11c-0000-4000-8000-00000000a002"; }

    CStandInService& m_service;
    const TeamAccount& m_account;
    const int32_t m_serviceAccount;
    std::map<std::string, std::string> m_notebookGuids;
};

}  // namespace

void AddTeamAccount(CStandInService& service, const TeamAccount& account)
{
    StandInUser user;
    user.id = account.userId;
    user.username = account.userName;
    user.password = account.password;
    user.shardId = account.shardId;
    user.authToken = "S=" + account.shardId + ":U=" + std::to_string(account.userId) + ":demo";
    user.businessId = account.businessId;
    user.businessName = account.businessName;
    user.businessShardId = account.businessShardId;
    user.businessAuthToken = "S=" + account.businessShardId + ":U=" + std::to_string(account.userId) + ":business";
    service.AddUser(user);
    // What a sync downloads of the account: the personal notebooks with
    // their tags and notes, and the business's notebooks with theirs. Local
    // notebooks never reach the service.
    service.AddBusinessModel(account.businessId);
    CAccountSeeder personal(service, account, account.userId);
    CAccountSeeder business(service, account, CStandInService::BusinessAccount(account.businessId));
    for (const TeamNotebook& notebook : account.notebooks) {
        if (notebook.kind == TeamNotebook::Kind::Personal)
            personal.PutNotebook(notebook);
        else if (notebook.kind == TeamNotebook::Kind::Business)
            business.PutNotebook(notebook);
    }
    personal.PutNotes();
    business.PutNotes();
}

}  // namespace coralink::testing
