#pragma once
// Fills the account facts of the analytics user properties from the open
// note database: the account's ids and the counts of its notes, notebooks,
// tags, nested tags and saved searches, and how deep its tags nest.

#include "qbclient/telemetry/analytics/AnalyticsContext.h"

class CQBBase;

// Every count 0 when the database is closed. The account's service level,
// host and age come from the signed-in account, not from here.
AnalyticsAccountFacts ReadAnalyticsAccountFacts(CQBBase& base);
