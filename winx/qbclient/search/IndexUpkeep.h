#pragma once
// What the database controller's finishing step runs after a database was
// opened: the full-text index's upkeep, then the type-ahead index's, on the
// user-interface thread. The application registers it as the controller's
// index-maintenance step.

class CQBBase;

void StartIndexUpkeep(CQBBase& base);
