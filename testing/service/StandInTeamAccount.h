#pragma once
// The team account of the tests and the demo (testing/TeamAccount.h) as an
// account of the stand-in service: alice with her password, her shard and
// her business membership, and the personal notebooks and tags that her
// account's sync downloads.

#include "testing/TeamAccount.h"
#include "testing/service/StandInService.h"

namespace coralink::testing {

void AddTeamAccount(CStandInService& service, const TeamAccount& account);

}  // namespace coralink::testing
