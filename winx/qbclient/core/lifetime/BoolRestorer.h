#pragma once
// Puts a flag back to the value it had when the scope began, on every way out
// of the scope (re-entrancy guards, "updating" flags).

class CBoolRestorer {
public:
    explicit CBoolRestorer(bool* flag) : m_flag(flag), m_saved(flag ? *flag : false) {}
    ~CBoolRestorer()
    {
        if (m_flag)
            *m_flag = m_saved;
    }
    CBoolRestorer(const CBoolRestorer&) = delete;
    CBoolRestorer& operator=(const CBoolRestorer&) = delete;

private:
    bool* m_flag;
    bool m_saved;
};
