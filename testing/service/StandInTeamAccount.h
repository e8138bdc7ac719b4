#pragma once
// The team account of the tests and the demo (testing/TeamAccount.h) as an
// account of the stand-in service: alice with her password, her shard and
// her business membership, her personal notebooks with their tags and
// notes (the picture note with its resource), and the business "Acme" with
// its notebooks (the default one, one without the right to create notes),
// tags and notes.

#include "testing/TeamAccount.h"
#include "testing/service/StandInService.h"

namespace coralink::testing {

void AddTeamAccount(CStandInService& service, const TeamAccount& account);

}  // namespace coralink::testing
