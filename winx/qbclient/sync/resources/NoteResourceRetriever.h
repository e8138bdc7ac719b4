#pragma once
// Fetches a note's resources from the service by their data hashes and
// stores each in the note database, one transaction per resource: the
// resource item (created, or refreshed when the GUID is known), its link to
// the target note, data, MIME type, dimensions, attributes, recognition and
// alternate data.
//
// No service call is made under the store's lock: what a resource still
// lacks is decided from a short read, fetched, and only then is the
// resource stored under the lock, so commits of other threads never wait
// for a download.

#include "qbclient/api/clients/NoteStoreClient.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <set>
#include <string>

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

// The content hash sent for a hash text: two hexadecimal digits per byte in
// either case, any other character read as digit 0, an odd last character
// ignored. (The text of a received hash is core's BytesToHex.)
std::string ContentHashBytes(const CString& hex);

class CNoteResourceRetrieverDelegate : public CNoteStoreClientDelegate {
public:
    CNoteResourceRetrieverDelegate(CQBBase& base, bool fetchBodies, UINT targetNote, const GUID& noteGuid,
                                   std::set<CString> hashes);

    // Fetches and stores every hash in ascending order; true after the last.
    // A resource the service does not know is logged and skipped; any other
    // exception leaves for the client's Connect.
    bool Execute(CNoteStoreClient& client) override;
    // True when the resource's transaction committed.
    bool StoreResource(quillbox::orbis::Resource& resource);
    UINT GetRetrievedCount() const { return m_retrievedCount; }

private:
    // What the store already holds of the resource; read briefly under the
    // lock before anything is fetched.
    struct StoredState {
        bool dataCurrent = false;         // same data hash and the data present
        bool recognitionCurrent = false;  // same recognition hash
        bool alternateCurrent = false;    // an alternate resource with the hash
    };
    StoredState ReadStoredState(const quillbox::orbis::Resource& resource);
    // The bodies and attributes the answer lacks, fetched outside the lock.
    void FetchMissingParts(quillbox::orbis::Resource& resource, const StoredState& stored);
    CItem* FindOrCreateItem(CTran& tran, const quillbox::orbis::Resource& resource, const CString& hashText);
    bool StoreData(CItem& item, const quillbox::orbis::Resource& resource, const StoredState& stored);
    bool StoreDimensions(CItem& item, const quillbox::orbis::Resource& resource);
    bool StoreRecognition(CItem& item, const quillbox::orbis::Resource& resource, const StoredState& stored);
    bool StoreAlternateData(CTran& tran, CItem& item, const quillbox::orbis::Resource& resource,
                            const StoredState& stored);
    bool LinkToTargetNote(CTran& tran, CItem& item);
    void LogResourceLine(const quillbox::orbis::Resource& resource) const;

    CQBBase& m_base;
    const bool m_fetchBodies;
    const UINT m_targetNote;
    const GUID m_noteGuid;
    const std::set<CString> m_hashes;
    UINT m_retrievedCount = 0;
    CNoteStoreClient* m_client = nullptr;
};

// Each set field of the service's attributes is stored on the resource, each
// unset one removes what the item holds; false when a write failed.
bool StoreResourceAttributes(CQBBase& base, CItem& resource, const quillbox::orbis::ResourceAttributes& attributes);

// Fetches the resources of `sourceItem` (through its service GUID) with the
// given hashes and links them to `targetNote`. True when the retrieval ran
// to its end, with the number stored in `retrievedCount`; false when the
// source has no GUID or the connection or a call failed.
bool RetrieveNoteResources(CQBBase& base, UINT sourceItem, UINT targetNote, const std::set<CString>& hashes,
                           bool fetchBodies, UINT& retrievedCount);

}  // namespace qbsync
