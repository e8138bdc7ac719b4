// qbtool mime-parse FILE|-: parses a MIME message (CR LF lines) with the
// mail library and prints its part tree, one line per part in depth-first
// order, the parts of an embedded message below the part that holds it:
//
//   <depth> <type> id=<type id> charset=<name|-> boundary=<text|-> fs=<flags> md5=<digest|->
//
// The type is the one the Content-Type field names (lower case), or the
// library's default; the digest is that of the decoded content, without
// charset conversion ("-" for multiparts, parts with children and embedded
// messages). A first
// line gives the message flags. Exit 0, or the library's error code.

#include "QbTool.h"

#include "mail/QBImaDLL.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

namespace qbtool {

namespace {

const char* LineOf(unsigned* length, void* context)
{
    auto* rest = static_cast<std::string_view*>(context);
    if (rest->empty()) {
        return nullptr;
    }
    const char* crlf = ImaFindCRLF(rest->data(), static_cast<unsigned>(rest->size()));
    const size_t lineLength = crlf ? static_cast<size_t>(crlf + 2 - rest->data()) : rest->size();
    const char* line = rest->data();
    *length = static_cast<unsigned>(lineLength);
    rest->remove_prefix(lineLength);
    return line;
}

std::string Md5(const void* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string TypeOf(const HDR* phdr)
{
    FLD* field = ImaGetHeaderField(phdr, 0x0102);
    const LEX* first = field ? ImaSkipLexicalComments(field->plex) : nullptr;
    std::string type;
    if (first && (first->fs & LEX_KINDMASK) == LEX_ATOM && std::strchr(first->sz, '/')) {
        type = first->sz;
    } else if (const char* name = ImaGetRegisteredContentTypeStr(phdr->conType)) {
        type = name;
    } else {
        type = "-";
    }
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

void PrintParts(const HDR* phdr, int depth)
{
    for (; phdr; phdr = phdr->phdrNext) {
        const char* charset = ImaGetHeaderFieldAttrValue(phdr, 0x0102, "charset=");
        const bool multipart = (phdr->conType >> 8) == 0x06 && phdr->pszBoundary;
        const bool leaf = !(phdr->fs & HDR_EMBEDDED) && !multipart && !phdr->phdrPart;
        std::printf("%d %s id=%04x charset=%s boundary=%s fs=%04x md5=%s\n", depth, TypeOf(phdr).c_str(),
                    phdr->conType, charset ? charset : "-", phdr->pszBoundary ? phdr->pszBoundary : "-", phdr->fs,
                    leaf ? Md5(phdr->pbContent ? phdr->pbContent : "", phdr->cbContent).c_str() : "-");
        if ((phdr->fs & HDR_EMBEDDED) && phdr->pbContent) {
            PrintParts(static_cast<const IMM*>(phdr->pbContent)->phdr, depth + 1);
        }
        PrintParts(phdr->phdrPart, depth + 1);
    }
}

}  // namespace

int MimeParse(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1) {
        std::cerr << "usage: qbtool mime-parse FILE|-\n";
        return kUsageError;
    }
    std::string text;
    if (!ReadInput(arguments[0], text)) {
        return kInputError;
    }
    if (!ImaInitialize(nullptr)) {
        return Fail(static_cast<int>(ImaGetLastError()), "the mail library did not start");
    }
    std::string_view rest(text);
    IMM* message = ImaCreateMessage(IMM_LENIENT | IMM_NOCONVERT, LineOf, &rest);
    if (!message) {
        const int error = static_cast<int>(ImaGetLastError());
        ImaTerminate();
        return Fail(error, "the message cannot be parsed");
    }
    std::printf("message fl=%08x\n", message->fl);
    PrintParts(message->phdr, 0);
    ImaDestroyMessage(message);
    ImaTerminate();
    return std::fflush(stdout) == 0 ? 0 : kOutputError;
}

}  // namespace qbtool
