#include "testing/service/StandInTeamAccount.h"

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

// A note's content as the service keeps it: one div of text.
std::string NoteContent(const std::string& text)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE qb-note SYSTEM \"http://xml.coralink.halvora.com/pub/qbml2.dtd\">\n"
           "<qb-note><div>" +
           EscapeXmlText(text) + "</div></qb-note>";
}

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
    // What a sync downloads of the account: the personal notebooks, the
    // tags of the personal notes and the personal text notes. Local
    // notebooks never reach the service; business notebooks and notes come
    // with the business phase, the picture note with its resource later.
    std::map<std::string, std::string> notebookGuids;
    for (const TeamNotebook& notebook : account.notebooks) {
        if (notebook.kind != TeamNotebook::Kind::Personal)
            continue;
        quillbox::orbis::Notebook item;
        item.__set_name(notebook.name);
        notebookGuids[notebook.name] = service.PutNotebook(account.userId, item);
    }
    std::set<std::string> tags;
    for (const TeamNote& note : account.notes) {
        if (notebookGuids.count(note.notebook))
            tags.insert(note.tags.begin(), note.tags.end());
    }
    std::map<std::string, std::string> tagGuids;
    for (const std::string& name : tags) {
        quillbox::orbis::Tag tag;
        tag.__set_name(name);
        tagGuids[name] = service.PutTag(account.userId, tag);
    }
    for (const TeamNote& note : account.notes) {
        const auto notebook = notebookGuids.find(note.notebook);
        if (notebook == notebookGuids.end() || note.picture)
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
        service.PutNote(account.userId, item, NoteContent(note.text));
    }
}

}  // namespace coralink::testing
