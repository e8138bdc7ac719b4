#include "testing/service/StandInTeamAccount.h"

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
}

}  // namespace coralink::testing
