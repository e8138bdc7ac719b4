#pragma once
// The consolidated changes of one download pass: per item kind the last
// version of every changed item, keyed by the GUID text the service sent,
// and the GUIDs expunged. Each item is thus written once, in its last
// state, and nothing is written that the same pass expunges.

#include "qbclient/api/orbis/Types_types.h"

#include <set>
#include <string>
#include <unordered_map>

namespace qbsync {

struct CSyncChangeSets {
    std::unordered_map<std::string, quillbox::orbis::Notebook> notebooks;
    std::unordered_map<std::string, quillbox::orbis::Note> notes;
    std::unordered_map<std::string, quillbox::orbis::Resource> resources;
    std::unordered_map<std::string, quillbox::orbis::Tag> tags;
    std::unordered_map<std::string, quillbox::orbis::SavedSearch> searches;
    std::unordered_map<std::string, quillbox::orbis::LinkedNotebook> linkedNotebooks;
    // updateSequenceNum 0: no preferences pending.
    quillbox::orbis::Preferences preferences;
    std::set<std::string> expungedNotebooks;
    std::set<std::string> expungedNotes;
    std::set<std::string> expungedTags;
    std::set<std::string> expungedSearches;
    std::set<std::string> expungedLinkedNotebooks;

    bool HasExpunges() const
    {
        return !expungedNotebooks.empty() || !expungedNotes.empty() || !expungedTags.empty() ||
               !expungedSearches.empty() || !expungedLinkedNotebooks.empty();
    }
    void ClearExpunges()
    {
        expungedNotebooks.clear();
        expungedNotes.clear();
        expungedTags.clear();
        expungedSearches.clear();
        expungedLinkedNotebooks.clear();
    }
};

}  // namespace qbsync
