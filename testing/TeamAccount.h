#pragma once
// The team account the tests and the demo share: alice, a member of the
// business "Acme", with personal and local notebooks, two business
// notebooks (the business's default one and one she may not create notes
// in), tagged notes and a note holding a PNG picture. One description,
// written into a note database by BuildTeamAccountDatabase and served by
// the stand-in service (testing/service/StandInTeamAccount.h).

#include <cstdint>
#include <string>
#include <vector>

namespace coralink::testing {

struct TeamNotebook {
    std::string name;
    enum class Kind { Personal, Local, Business } kind = Kind::Personal;
    // A business notebook: the business's default notebook.
    bool isDefault = false;
    // A business notebook whose members may not create notes in it.
    bool noCreateNotes = false;
};

struct TeamNote {
    std::string title;
    std::string notebook;
    std::vector<std::string> tags;
    // The text of the note's one div; empty for the picture note.
    std::string text;
    // The note holds the account's picture (PNG) as its only content.
    bool picture = false;
};

struct TeamAccount {
    std::string userName;
    std::string password;
    int32_t userId = 0;
    std::string shardId;
    int32_t businessId = 0;
    std::string businessName;
    std::string businessShardId;
    std::vector<TeamNotebook> notebooks;
    std::vector<TeamNote> notes;
    std::vector<unsigned char> picture;
    std::string pictureFileName;
};

// alice / "secret" of "Acme".
const TeamAccount& DemoTeamAccount();

}  // namespace coralink::testing
