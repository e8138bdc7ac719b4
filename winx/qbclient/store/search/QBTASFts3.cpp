#include "qbclient/store/search/QBTASFts3.h"

// The tas tables and their feed come with the type-ahead search; until then
// the index only follows the database's open state.

bool CQBTASFts3::Open()
{
    m_open = true;
    return true;
}

void CQBTASFts3::Close()
{
    m_open = false;
}
