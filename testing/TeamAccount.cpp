#include "testing/TeamAccount.h"

namespace coralink::testing {

namespace {

// A 2 x 2 RGB picture: red, green / blue, white.
const unsigned char kPicture[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xC0, 0x00, 0xC2, 0x0C, 0xFF, 0x81, 0x00, 0x00, 0x1F, 0xEE,
    0x05, 0xFB, 0x0B, 0xD9, 0x68, 0x8B, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

TeamAccount MakeDemoTeamAccount()
{
    using Kind = TeamNotebook::Kind;
    TeamAccount account;
    account.userName = "alice";
    account.password = "secret";
    account.userId = 1;
    account.shardId = "s1";
    account.businessId = 7;
    account.businessName = "Acme";
    account.businessShardId = "b1";
    account.notebooks = {
        {"Personal", Kind::Personal, false, false},
        {"Recipes", Kind::Personal, false, false},
        {"Local notes", Kind::Local, false, false},
        {"Acme Team", Kind::Business, true, false},
        {"Acme Announcements", Kind::Business, false, true},
    };
    account.notes = {
        {"Welcome", "Personal", {"intro"}, "Welcome to Coralink.", false},
        {"Shopping list", "Personal", {"home", "list"}, "Milk, bread, coffee", false},
        {"Pancakes", "Recipes", {"home"}, "Flour, eggs, milk", false},
        {"Picture", "Personal", {}, "", true},
        {"Draft", "Local notes", {}, "Kept on this computer only", false},
        {"Team plan", "Acme Team", {"plan"}, "Ship the release", false},
    };
    account.picture.assign(std::begin(kPicture), std::end(kPicture));
    account.pictureFileName = "photo.png";
    return account;
}

}  // namespace

const TeamAccount& DemoTeamAccount()
{
    static const TeamAccount account = MakeDemoTeamAccount();
    return account;
}

}  // namespace coralink::testing
