#pragma once
// CServiceNoteBuilder: the service's form of a local note or resource, built
// from the note database for everything that sends one to the service or
// asks the service about one (the note and resource uploads, the on-demand
// downloads, the conflict repair of resources, adding a resource to a note).
//
// The mode word chooses what goes in: whole content or only its length and
// hash, resource data or only its size and hash, recognition data or not,
// tags by GUID or by name. Only fields the target does not yet hold are
// filled, so a caller may preset fields before building.
//
// A builder lives on the caller's stack and may be used on any thread; each
// build holds the database's read lock for its whole duration.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <string>

class CQBBase;

namespace qbsync {

// The mode bits of the builder.
inline constexpr UINT kBuildContentByHash = 0x1;      // an unchanged synced note: content length and hash only
inline constexpr UINT kBuildDataByHashIfSynced = 0x2;  // an unchanged synced resource: data size and hash only
inline constexpr UINT kBuildTagsByName = 0x4;          // tagNames instead of tagGuids
inline constexpr UINT kBuildNoRecognition = 0x8;       // no recognition data (unless 0x20)
inline constexpr UINT kBuildDataByHashAlways = 0x10;   // resource data always by size and hash
inline constexpr UINT kBuildAlwaysRecognition = 0x20;  // recognition data whenever stored

// The modes of the callers.
inline constexpr UINT kBuildModeDownload = kBuildDataByHashIfSynced;  // on-demand downloads, adding a resource
inline constexpr UINT kBuildModeUpload = kBuildContentByHash | kBuildDataByHashIfSynced | kBuildNoRecognition;
inline constexpr UINT kBuildModeNewNote = kBuildNoRecognition;
inline constexpr UINT kBuildModeResourceRepair = kBuildDataByHashAlways | kBuildAlwaysRecognition;

// Converts the local text to UTF-8 into `target` and tells whether it is a
// text the service accepts as a free-text attribute: 1 to 4096 characters,
// none a control character, line separator or paragraph separator. On a
// mismatch (or an empty text) `target` is emptied and false returned.
bool MatchesAttributePattern(std::string& target, const CString& text);

class CServiceNoteBuilder {
public:
    CServiceNoteBuilder(CQBBase* base, UINT mode) : m_base(base), m_mode(mode) {}

    // False when the note cannot be loaded; else true with `note` filled.
    bool BuildNote(UINT uid, quillbox::orbis::Note& note) const;
    // False when the resource cannot be loaded or its data (or data size)
    // cannot be had.
    bool BuildResource(quillbox::orbis::Resource& resource, UINT uid) const;

    void BuildNoteAttributes(UINT uid, quillbox::orbis::NoteAttributes& attributes) const;
    void BuildResourceAttributes(UINT uid, quillbox::orbis::ResourceAttributes& attributes) const;
    // The item's application data, its full map, marked set.
    void BuildApplicationData(UINT uid, quillbox::orbis::LazyMap& data) const;
    // The stored CONTENT_MD5 (16 bytes) into `hash`.
    bool GetContentHash(UINT uid, std::string& hash) const;

    UINT GetMode() const { return m_mode; }

private:
    bool HasMode(UINT bits) const { return (m_mode & bits) != 0; }
    // The attribute was written since the last sync.
    bool ChangedLocally(UINT uid, AttrDict attribute) const;
    std::string ItemGuid(UINT uid) const;
    void BuildContent(UINT uid, bool hasGuid, quillbox::orbis::Note& note) const;
    void BuildTags(UINT uid, quillbox::orbis::Note& note) const;
    bool BuildData(UINT uid, bool hasGuid, quillbox::orbis::Resource& resource) const;
    void BuildRecognition(UINT uid, quillbox::orbis::Resource& resource) const;

    CQBBase* m_base;
    UINT m_mode;
};

}  // namespace qbsync
