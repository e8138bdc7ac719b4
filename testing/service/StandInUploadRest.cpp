#include "testing/service/StandInUploadRest.h"

#include "qbclient/api/orbis/Errors_types.h"
#include "qbclient/core/text/TextFormat.h"

#include <openssl/evp.h>

#include <algorithm>

namespace coralink::testing::uploadrest {

using namespace quillbox::orbis;

namespace {

[[noreturn]] void ThrowNotFound(const std::string& identifier, const std::string& key)
{
    OrbisNotFoundException failure;
    failure.__set_identifier(identifier);
    failure.__set_key(key);
    throw failure;
}

std::string Md5(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

std::string Hex(const std::string& bytes)
{
    return BytesToHex(bytes.data(), static_cast<UINT>(bytes.size())).ToUtf8();
}

std::string Joined(const std::vector<std::string>& guids)
{
    std::string text;
    for (const std::string& guid : guids)
        text += (text.empty() ? "" : ",") + guid;
    return text;
}

void ExpungeNotes(std::vector<Note>& notes, const std::vector<std::string>& guids)
{
    for (const std::string& guid : guids)
        FindNote(notes, guid);
    std::erase_if(notes, [&](const Note& note) {
        return std::find(guids.begin(), guids.end(), note.guid) != guids.end();
    });
}

Note& FindNote(std::vector<Note>& notes, const std::string& guid)
{
    const auto found = std::find_if(notes.begin(), notes.end(), [&](const Note& note) { return note.guid == guid; });
    if (found == notes.end())
        ThrowNotFound("Note.guid", guid);
    return *found;
}

Resource& FindResource(std::vector<Note>& notes, const std::string& guid)
{
    for (Note& note : notes) {
        for (Resource& resource : note.resources) {
            if (resource.guid == guid)
                return resource;
        }
    }
    ThrowNotFound("Resource.guid", guid);
}

void AnnounceRecognition(const StandInUploadRest& rest, const Note& note, Resource& resource,
                         std::vector<Resource>& downloadResources, std::map<std::string, Note>& downloadNotes)
{
    const auto recognition = rest.recognitions.find(resource.data.bodyHash);
    if (recognition == rest.recognitions.end())
        return;
    Resource kept = resource;
    {
        Data data;
        data.__set_body(recognition->second);
        data.__set_size(static_cast<int32_t>(recognition->second.size()));
        data.__set_bodyHash(Md5(recognition->second));
        kept.__set_recognition(data);
        data.body.clear();
        data.__isset.body = false;
        resource.__set_recognition(data);
    }
    std::erase_if(downloadResources, [&](const Resource& other) { return other.guid == kept.guid; });
    downloadResources.push_back(kept);
    Note& stored = downloadNotes[note.guid];
    stored.__set_guid(note.guid);
    stored.__set_title(note.title);
    std::erase_if(stored.resources, [&](const Resource& other) { return other.guid == kept.guid; });
    stored.resources.push_back(kept);
    stored.__isset.resources = true;
}

}  // namespace coralink::testing::uploadrest
