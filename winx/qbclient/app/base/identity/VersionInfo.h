#pragma once
// CVerInfo: the version block of the program's own file (the build's
// version, source revision and special-build texts), loaded once per process.

#include "platform/Resources.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CVerInfo {
public:
    // The process-wide block, loaded on first use.
    static const CVerInfo& Instance();

    // Loads the block now (the user agent reads it afresh).
    CVerInfo();
    CVerInfo(const CVerInfo&) = delete;
    CVerInfo& operator=(const CVerInfo&) = delete;

    // A string of the US English Unicode string table ("SvnRevision",
    // "SpecialBuild"); a name that begins with "\" is a full value path.
    // True when a non-empty text was found.
    bool GetString(const char16_t* name, CString& out) const;

    // The block's fixed information; null when the program has no block.
    const VS_FIXEDFILEINFO* GetFixedInfo() const { return m_fixedInfo; }

private:
    void Load();

    WORD m_language = 0x0409;
    WORD m_codePage = 0x04B0;
    std::vector<BYTE> m_block;
    const VS_FIXEDFILEINFO* m_fixedInfo = nullptr;
};
