#pragma once
// MaterialLibrary::CMaterialLoader: reads material_attr into MaterialInfo
// records for the material library, its sync and online search, and the
// code that turns a material into a note.
//
// A loader holds only the note database and lives on the caller's stack;
// every query is one run of the reader pattern (ReaderQuery.h), callable on
// any thread. Lists are appended to, never cleared.

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <vector>

class CQBBase;
class CReaderQuery;

namespace MaterialLibrary {

// Status bits the queries use: a marked material is left out of the lists
// and searches; a search also leaves out bit 0x8.
inline constexpr UINT MATERIAL_STATUS_MARKED = 0x80000000;
inline constexpr UINT MATERIAL_STATUS_HIDDEN_FROM_SEARCH = 0x8;

// The option word of the record readers: load the item's GUID as well.
inline constexpr UINT MATERIAL_LOAD_GUID = 0x1;

class CMaterialLoader {
public:
    struct MaterialInfo {
        explicit MaterialInfo(UINT uid = 0) : uid(uid) {}

        UINT uid = 0;
        CString extension;
        CString mime;
        CString name;
        CString resourceHash;
        CString thumbnailHash;
        double clientUpdateTime = 0;
        double dateCreated = 0;
        double updateTime = 0;
        GUID guid{};
        int resourceId = 0;
        int thumbnailId = 0;
        int duration = 0;
        int size = 0;
        int status = 0;
        int thumbnailSize = 0;
    };
    using MaterialPtr = std::shared_ptr<MaterialInfo>;
    using MaterialList = std::vector<MaterialPtr>;

    explicit CMaterialLoader(CQBBase* base) : m_base(base) {}

    // Resets the record to the uid first.
    bool LoadMaterial(UINT uid, MaterialInfo& material, UINT options);
    // The caller's pointer always takes a fresh record.
    bool LoadMaterialShared(UINT uid, MaterialPtr& material, UINT options);
    bool LoadAllMaterials(MaterialList& materials, UINT options);
    bool LoadMaterialsWithStatus(MaterialList& materials, UINT statusMask, UINT options);
    bool LoadMaterialsByUids(const std::vector<UINT>& uids, MaterialList& materials, UINT options);
    // Empties the output first; at most `maxCount` uids of marked materials.
    bool LoadMarkedMaterialUids(std::vector<UINT>& uids, UINT maxCount);
    // Names that contain the term literally (case and diacritics ignored).
    bool SearchMaterialsByName(const CString& term, MaterialList& materials, UINT options);

private:
    void ReadMaterialRow(const CReaderQuery& query, MaterialInfo& material, UINT options) const;
    // `keepUidZero`: the search keeps rows whose uid is 0.
    void ReadMaterialRows(CReaderQuery& query, MaterialList& materials, UINT options, bool keepUidZero = false) const;

    CQBBase* m_base;
};

// The term as a LIKE pattern with the backslash as escape character:
// backslash, "[", "%" and "_" escaped, "%" before and after.
CString MakeContainsLikePattern(const CString& term);

}  // namespace MaterialLibrary
