#include "qbclient/store/search/QBFts3.h"

// The tables fts and fts_aux and their feed come with the full-text search;
// until then the index only follows the database's open state.

bool CQBFts3::Open()
{
    m_open = true;
    return true;
}

void CQBFts3::Close()
{
    m_open = false;
}
