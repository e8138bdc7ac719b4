#include "qbclient/search/IndexUpkeep.h"

#include "qbclient/search/FtsIndexController.h"
#include "qbclient/search/TasIndexController.h"

void StartIndexUpkeep(CQBBase& base)
{
    if (CFtsIndexController* fts = CFtsIndexController::Instance())
        fts->OnDatabaseOpened(base);
    if (CTasIndexController* tas = CTasIndexController::Instance())
        tas->OnDatabaseOpened(base);
}
