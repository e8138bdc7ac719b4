#pragma once
// The stand-in's model of the upload's remaining calls: expunges, resource
// updates and search texts, the utility service's note calls with their
// resource hand-over, business notebook settings and workspaces. The
// service's state holds one of these; the handlers forward to the
// functions below under the state's lock.

#include "qbclient/api/orbis/Types_types.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace coralink::testing {

struct StandInUploadRest {
    // One text per call of a method, in order (what the call carried).
    std::map<std::string, std::vector<std::string>> arguments;
    // Resource GUID -> its search text.
    std::map<std::string, std::string> searchTexts;
    // Data body hash (bytes) -> the recognition the service made of it.
    std::map<std::string, std::string> recognitions;
    std::map<std::string, quillbox::orbis::Workspace> workspaces;
    std::vector<std::pair<std::string, quillbox::orbis::NotebookRecipientSettings>> recipientSettings;

    void Record(const std::string& method, std::string text) { arguments[method].push_back(std::move(text)); }
};

namespace uploadrest {

// Bytes as lower-case hexadecimal text.
std::string Hex(const std::string& bytes);

// The GUIDs of `guids` joined by ",".
std::string Joined(const std::vector<std::string>& guids);

// Removes the notes of the GUIDs; OrbisNotFoundException "Note.guid" with
// the first GUID not among them (and nothing removed).
void ExpungeNotes(std::vector<quillbox::orbis::Note>& notes, const std::vector<std::string>& guids);

// The stored note of the GUID; OrbisNotFoundException "Note.guid".
quillbox::orbis::Note& FindNote(std::vector<quillbox::orbis::Note>& notes, const std::string& guid);

// The resource of that GUID among the notes; OrbisNotFoundException
// "Resource.guid".
quillbox::orbis::Resource& FindResource(std::vector<quillbox::orbis::Note>& notes, const std::string& guid);

// A resource the service now keeps, when the service made a recognition of
// its data: the recognition announced by size and hash, its whole form kept in
// `downloadResources` and its note in `downloadNotes`, so that the note
// download and the recognition fetch find both.
void AnnounceRecognition(const StandInUploadRest& rest, const quillbox::orbis::Note& note,
                         quillbox::orbis::Resource& resource, std::vector<quillbox::orbis::Resource>& downloadResources,
                         std::map<std::string, quillbox::orbis::Note>& downloadNotes);

}  // namespace uploadrest

}  // namespace coralink::testing
