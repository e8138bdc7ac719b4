#pragma once
// CQBFts3: the older full-text index of a note database (tables fts and
// fts_aux). The note database opens it after its own open and closes it
// before the store; the index itself is filled by the commit-time feed.

class CQBBase;

class CQBFts3 {
public:
    explicit CQBFts3(CQBBase* base) : m_base(base) {}
    CQBFts3(const CQBFts3&) = delete;
    CQBFts3& operator=(const CQBFts3&) = delete;

    // Prepares the index for the open database; true when usable.
    bool Open();
    // Forgets the open database's state.
    void Close();

    CQBBase* GetBase() const { return m_base; }
    bool IsOpen() const { return m_open; }

private:
    CQBBase* m_base;
    bool m_open = false;
};
