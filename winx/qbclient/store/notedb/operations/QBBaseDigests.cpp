// CQBBase: comparisons of 16-byte MD5 digests with a note's content, its
// content at the last sync, a resource's recognition data and a note's
// alternate resources (the stored digest when it is whole, else the digest
// of the value), and the test whether QBML is an ink note's content.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLElement.h"

#include <cstring>

namespace {

constexpr size_t kMaxInkContentLength = 256;
constexpr const char16_t* kInkMimeType = u"application/vnd.quillbox.ink";
constexpr UINT kAltResourcesAfl = 0x50;

bool SameDigest(const BYTE* a, const BYTE* b)
{
    return std::memcmp(a, b, CMd5::kDigestSize) == 0;
}

// The digest of a stored TEXT value: its bytes without trailing NULs.
bool TextDigestEquals(const BYTE* data, UINT size, const BYTE* digest)
{
    while (size > 0 && data[size - 1] == 0)
        --size;
    CMd5 md5;
    md5.Compute(data, size);
    return SameDigest(md5.GetDigest(), digest);
}

// A loaded value that holds exactly a digest.
CAttr* StoredDigest(const CItem& item, UINT aid)
{
    CAttr* value = item.GetAttrs().FindByKey(aid, TypedAttrAfl(0, atBlob));
    return value && value->GetSize() == CMd5::kDigestSize ? value : nullptr;
}

bool RootHasInkMedia(CXMLDocument& document)
{
    const CXMLElement* root = document.GetRoot();
    if (!root)
        return false;
    for (const auto& child : root->GetChildren()) {
        if (!child->IsElementNamed(u"qb-media"))
            continue;
        CString type;
        if (static_cast<const CXMLElement*>(child.get())->GetAttribute(u"type", type) && type == kInkMimeType)
            return true;
    }
    return false;
}

}  // namespace

// The stored digest (exactly 16 bytes) of (uid, aid) compared with
// `digest`; `found` tells whether there was one.
static bool StoredDigestEquals(CQBBase& base, UINT uid, UINT aid, const BYTE* digest, bool& found)
{
    CSQLiteConnectionRef connection(&base);
    auto statement = CAttrStatement::PrepareOne(connection, uid, aid, TypedAttrAfl(0, atBlob));
    const BYTE* data = nullptr;
    UINT size = 0;
    found = statement.Step() && statement.GetDataColumn(data, size) && size == CMd5::kDigestSize;
    return found && SameDigest(data, digest);
}

// The digest of the first value of (uid, aid) compared with `digest`;
// false when it is missing or empty.
static bool FirstTextDigestEquals(CQBBase& base, UINT uid, UINT aid, const BYTE* digest)
{
    CSQLiteConnectionRef connection(&base);
    auto statement = CAttrStatement::PrepareAll(connection, uid, aid);
    const BYTE* data = nullptr;
    UINT size = 0;
    return statement.Step() && statement.GetDataColumn(data, size) && size != 0 &&
           TextDigestEquals(data, size, digest);
}

bool CQBBase::IsNoteContentMd5(UINT note, const BYTE digest[16])
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    bool found = false;
    const bool equal = StoredDigestEquals(*this, note, Aid(AttrDict::CONTENT_MD5), digest, found);
    return found ? equal : FirstTextDigestEquals(*this, note, Aid(AttrDict::CONTENT), digest);
}

bool CQBBase::IsItemContentMd5(const CItem& note, const BYTE digest[16])
{
    CBaseLastErrorKeeper keep;
    if (CAttr* stored = StoredDigest(note, Aid(AttrDict::CONTENT_MD5)))
        return SameDigest(stored->GetData(), digest);
    CAttr* content = note.FindAttr(Aid(AttrDict::CONTENT));
    return content && content->GetSize() != 0 && content->MatchesMD5(digest);
}

bool CQBBase::IsContentMd5AtLastSync(UINT note, const BYTE digest[16])
{
    CReadHold hold(*this);
    bool found = false;
    return hold.Held() && StoredDigestEquals(*this, note, Aid(AttrDict::CONTENT_MD5_AT_LAST_SYNC), digest, found);
}

bool CQBBase::IsItemContentMd5AtLastSync(const CItem& note, const BYTE digest[16])
{
    CBaseLastErrorKeeper keep;
    CAttr* stored = StoredDigest(note, Aid(AttrDict::CONTENT_MD5_AT_LAST_SYNC));
    return stored && SameDigest(stored->GetData(), digest);
}

bool CQBBase::HasRecoData(UINT resource)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    auto statement = CAttrStatement::PrepareAll(connection, resource, Aid(AttrDict::RECODATA));
    return statement.Step();
}

bool CQBBase::ItemHasRecoData(const CItem& resource)
{
    CBaseLastErrorKeeper keep;
    return resource.FindAttr(Aid(AttrDict::RECODATA)) != nullptr;
}

bool CQBBase::IsRecoDataMd5(UINT resource, const BYTE digest[16])
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    bool found = false;
    const bool equal = StoredDigestEquals(*this, resource, Aid(AttrDict::RECODATA_MD5), digest, found);
    if (found)
        return equal;
    CBuffer text;
    CBaseLastErrorKeeper keep;
    return GetAttrData(resource, Aid(AttrDict::RECODATA), TypedAttrAfl(0, atText), text) && text.GetSize() != 0 &&
           TextDigestEquals(text.GetData(), text.GetSize(), digest);
}

bool CQBBase::IsItemRecoDataMd5(const CItem& resource, const BYTE digest[16])
{
    CBaseLastErrorKeeper keep;
    if (CAttr* stored = StoredDigest(resource, Aid(AttrDict::RECODATA_MD5)))
        return SameDigest(stored->GetData(), digest);
    CAttr* text = resource.GetAttrs().FindByKey(Aid(AttrDict::RECODATA), TypedAttrAfl(0, atText));
    return text && text->GetSize() != 0 && text->MatchesMD5(digest);
}

bool CQBBase::NoteHasAltResourceWithMd5(UINT note, const BYTE digest[16])
{
    std::vector<UINT> alternates;
    CBase::GetLinks(note, Aid(AttrDict::ALT_RESOURCE), kAltResourcesAfl, alternates);
    for (UINT resource : alternates) {
        if (IsResourceMd5(resource, digest))
            return true;
    }
    return false;
}

bool CQBBase::NoteHasAltResourceWithMd5InTran(CTran& tran, const CItem& note, const BYTE digest[16])
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    std::vector<UINT> alternates;
    GetItemLinkAttr(&note, Aid(AttrDict::ALT_RESOURCE), kAltResourcesAfl, alternates);
    for (UINT uid : alternates) {
        const CItem* resource = tran.GetItem(uid);
        if (resource && IsItemResourceMd5(*resource, digest))
            return true;
    }
    return false;
}

bool CQBBase::IsInkNoteContent(const CString& qbml)
{
    if (static_cast<size_t>(qbml.GetLength()) > kMaxInkContentLength)
        return false;
    CXMLDocument document;
    return document.LoadText(qbml.GetString(), qbml.GetLength()) && RootHasInkMedia(document);
}

bool CQBBase::IsInkNoteContentUtf8(const std::string& qbml)
{
    if (qbml.empty() || qbml.size() > kMaxInkContentLength)
        return false;
    CXMLDocument document;
    return document.LoadUtf8(qbml.data(), qbml.size()) && RootHasInkMedia(document);
}
