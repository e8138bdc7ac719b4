#pragma once
// Repairs notes whose QBML references resources (qb-media elements by data
// hash and MIME type) that the note database lacks, or whose data is
// missing: those are fetched again from the service. Notes that still miss
// resources afterwards get the tag "[Notes with lost resoures]" so that the
// user can find them.

#include "qbclient/core/xml/XMLParserCallback.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

class CQBBase;

namespace qbsync {

class CLostResourcesFixer;

class ILostResourcesFixerCallback {
public:
    virtual void OnStart(CLostResourcesFixer& fixer) = 0;
    // After each note; `handled` counts from 1. Setting `cancel` stops the
    // run after this note.
    virtual void OnProgress(CLostResourcesFixer& fixer, UINT note, UINT handled, UINT total, bool& cancel) = 0;
    virtual void OnFinish(CLostResourcesFixer& fixer) = 0;

protected:
    ~ILostResourcesFixerCallback() = default;
};

// The resources a note references and which of them are lost, judged per
// qb-media element as the element ends.
class CLostResourcesFixerQBMLScanner : public CXMLParserCallback {
public:
    CLostResourcesFixerQBMLScanner(CQBBase& base, UINT note) : m_base(base), m_note(note) {}

    // The note's stored resources by data hash; false for note 0.
    bool LoadNoteResources(UINT note);

    bool OnStartElement(CXMLParser& parser) override;
    bool OnEndElement(CXMLParser& parser) override;
    bool OnAttributeName(CXMLParser& parser) override;
    bool OnAttributeValue(CXMLParser& parser) override;

    const std::set<CString>& GetLostHashes() const { return m_lostHashes; }

private:
    void JudgeMedia();

    CQBBase& m_base;
    UINT m_note;
    std::set<CString> m_lostHashes;
    std::vector<CString> m_elements;  // innermost last
    CString m_attributeName;
    CString m_hash;
    CString m_type;
    std::map<CString, std::pair<UINT, CString>> m_storedResources;
};

class CLostResourcesFixer {
public:
    CLostResourcesFixer(CQBBase& base, ILostResourcesFixerCallback* callback = nullptr)
        : m_base(base), m_callback(callback)
    {
    }

    // True when at least one note keeps lost resources (and is flagged).
    bool FixLostResources(const CUidVector& notes);
    bool FixNote(UINT note);
    bool AssignTag(const CUidVector& notes);

    const CUidVector& GetFlaggedNotes() const { return m_flaggedNotes; }
    UINT GetTagUid() const { return m_tagUid; }
    UINT GetScannedCount() const { return m_scannedCount; }

private:
    CQBBase& m_base;
    ILostResourcesFixerCallback* m_callback;
    CUidVector m_flaggedNotes;
    UINT m_tagUid = 0;
    UINT m_scannedCount = 0;
};

}  // namespace qbsync
