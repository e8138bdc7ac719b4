#pragma once
// The attic of deleted tags: a keyed file beside the note database
// ("<database file>.attic") that records, for every tag the user deletes,
// when it was deleted, its name and the notes that carried it. It is only
// written; records of a year and older are dropped each time it opens.
//
// CAttic is the file; CAtticController (created by the first tag deletion,
// living until exit) records tags and closes the file whenever the note
// database closes.

#include "qbclient/store/items/BaseNotificationListener.h"

#include "qbclient/core/haystack/Haystack.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CAttic {
public:
    // Sub-keys of a record.
    static constexpr UINT kDateSubKey = 1;
    static constexpr UINT kNameSubKey = 100;
    static constexpr UINT kNoteSubKey = 101;
    // Records this many days old and older go when the attic opens.
    static constexpr double kExpiryDays = 365.0;

    CAttic() : m_haystack(kHaystackMagicAttic) {}
    CAttic(const CAttic&) = delete;
    CAttic& operator=(const CAttic&) = delete;

    // Opens the attic of the open note database when needed; false while no
    // database is open or the file cannot be opened.
    bool OpenAttic();
    void Close();
    bool IsOpen() const { return m_open; }

    // 0 when the attic cannot be opened.
    UINT NewKey();
    bool WriteDate(UINT key, double date);
    // UTF-8 with its terminating NUL.
    bool WriteText(UINT key, UINT subKey, const CString& text);
    // `count` entries of 16 bytes as one value: the file keeps one value
    // per key and sub-key, so the entries of one record go together.
    bool WriteBlob16(UINT key, UINT subKey, const BYTE* entries, UINT count);

    CHaystack& GetHaystack() { return m_haystack; }

private:
    void ExpireOldRecords();

    CHaystack m_haystack;
    bool m_open = false;
};

class CAtticController : public CSingletonT<CAtticController>, public IBaseNotificationListener {
public:
    CAtticController();
    virtual ~CAtticController();
    CAtticController(const CAtticController&) = delete;
    CAtticController& operator=(const CAtticController&) = delete;

    // Records the tags in order; stops with false at the first uid that is
    // not a named tag.
    bool SaveTags(const std::vector<UINT>& tags);
    // False for a uid that is not a tag or a tag without a name; true
    // otherwise, also when the attic could not keep the record (it never
    // holds up a tag deletion).
    bool SaveTag(UINT tag);

    void OnBaseOpened() override {}
    void OnBaseClosing() override;

    CAttic& GetAttic() { return m_attic; }

private:
    CAttic m_attic;
};
