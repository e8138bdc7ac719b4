#pragma once
// CQBTASFts3: the type-ahead ("tas") full-text index of a note database. The
// note database opens it after its own open and closes it before the store.

class CQBBase;

class CQBTASFts3 {
public:
    explicit CQBTASFts3(CQBBase* base) : m_base(base) {}
    CQBTASFts3(const CQBTASFts3&) = delete;
    CQBTASFts3& operator=(const CQBTASFts3&) = delete;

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
