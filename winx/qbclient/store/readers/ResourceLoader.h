#pragma once
// CResourceLoader: reads resource_attr, the column table of resources, into
// CResourceData records: one resource by uid, one resource of a note by its
// hash or its uid, or every resource of a note; on request with its bytes.
// The editors, the note history, the material library, clipboard
// conversion and the sync tasks ask it for a resource's metadata.
//
// A loader holds only the note database and lives on the caller's stack;
// every query is one run of the reader pattern (ReaderQuery.h), callable on
// any thread.

#include "qbclient/store/readers/RecordSet.h"

#include "qbclient/core/buffers/Buffer.h"

#include "platform/String.h"
#include "platform/Types.h"

class CQBBase;
class CReaderQuery;

// The option word of the resource readers.
inline constexpr UINT RESOURCE_LOAD_SHORT = 0x1;   // uid, note, MIME, hash, name, flags, dates, size, deleted
inline constexpr UINT RESOURCE_LOAD_DATA = 0x2;    // also the resource's bytes

// One resource of a note: what the resource readers fill from the table,
// and the record the QBEX reader and writer, the clipboard and the editors
// pass around. A record made from a uid holds only that uid.
struct CResourceData {
    explicit CResourceData(UINT uid = 0) : uid(uid) {}

    UINT uid = 0;
    UINT noteUid = 0;
    UINT original = 0;
    CString mime;
    int width = 0;
    int height = 0;
    int duration = 0;
    CString sourceUrl;
    double dateCreated = 0;
    double dateUpdated = 0;
    double timestamp = 0;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    CString cameraMake;
    CString cameraModel;
    CString recoType;
    CString fileName;
    bool partialSync = false;
    bool isAttachment = false;
    bool hasSearchText = false;
    int size = 0;
    CString hash;
    CBuffer data;
    // Not filled by the readers.
    CString recoData;
    bool isDeleted = false;
};

class CResourceLoader {
public:
    using ResourceList = RecordList<CResourceData>;

    explicit CResourceLoader(CQBBase* base) : m_base(base) {}

    // Resets the record to its uid first.
    bool LoadResourceAttrRow(CResourceData& resource, UINT options);
    // These two leave the record untouched without a row (and, in the short
    // form, keep the fields they do not read).
    bool LoadResourceAttrRowByHash(UINT note, const CString& hash, CResourceData& resource, UINT options);
    bool LoadResourceAttrRowOfNote(UINT note, UINT uid, CResourceData& resource, UINT options);
    // Every row, appended in SQLite's order.
    bool LoadResourceAttrRowsOfNote(UINT note, ResourceList& resources, UINT options);
    void ReadResourceAttrRow(const CReaderQuery& query, CResourceData& resource, UINT options);

private:
    CQBBase* m_base;
};
