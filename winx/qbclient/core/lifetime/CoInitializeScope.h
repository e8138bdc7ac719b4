#pragma once
// Balances a COM initialisation that its owner made: CoUninitialize runs at
// the end of the scope exactly when the initialisation succeeded (S_OK or
// S_FALSE). The owner chooses the call and its flags.

#include "platform/Com.h"

class CCoInitializeScope {
public:
    explicit CCoInitializeScope(HRESULT initResult) : m_initResult(initResult) {}
    ~CCoInitializeScope()
    {
        if (m_initResult == S_OK || m_initResult == S_FALSE)
            CoUninitialize();
    }
    CCoInitializeScope(const CCoInitializeScope&) = delete;
    CCoInitializeScope& operator=(const CCoInitializeScope&) = delete;

    HRESULT GetResult() const { return m_initResult; }

private:
    HRESULT m_initResult;
};
