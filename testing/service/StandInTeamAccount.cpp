#include "testing/service/StandInTeamAccount.h"

#include <set>
#include <string>

namespace coralink::testing {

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
    // What the account phase of a sync downloads: the personal notebooks
    // and the tags of the personal notes. Local notebooks never reach the
    // service; business notebooks and notes come with later phases.
    std::set<std::string> personal;
    for (const TeamNotebook& notebook : account.notebooks) {
        if (notebook.kind != TeamNotebook::Kind::Personal)
            continue;
        quillbox::orbis::Notebook item;
        item.__set_name(notebook.name);
        service.PutNotebook(account.userId, item);
        personal.insert(notebook.name);
    }
    std::set<std::string> tags;
    for (const TeamNote& note : account.notes) {
        if (personal.count(note.notebook))
            tags.insert(note.tags.begin(), note.tags.end());
    }
    for (const std::string& name : tags) {
        quillbox::orbis::Tag tag;
        tag.__set_name(name);
        service.PutTag(account.userId, tag);
    }
}

}  // namespace coralink::testing
