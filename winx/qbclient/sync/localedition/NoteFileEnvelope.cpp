#include "qbclient/sync/localedition/NoteFileEnvelope.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/crypto/CryptBlock.h"
#include "qbclient/sync/base/SyncContext.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace qbsync {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;
constexpr const char16_t* kQbexExtension = u".qbex";
constexpr const char16_t* kLocalEditionExtension = u".notes";

CString Passphrase() { return Global::Instance().LocalEditionNotePassphrase.Get(); }

// The value of a Base64 character; -1 outside the alphabet (a unit above
// 0xFF included: valid envelopes are ASCII, so its low byte means nothing).
int Sextet(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// One group of four characters into one to three bytes.
bool DecodeGroup(const char16_t* group, std::string& bytes)
{
    const int padding = group[3] != u'=' ? 0 : (group[2] == u'=' ? 2 : 1);
    UINT value = 0;
    for (int i = 0; i < 4; ++i) {
        int sextet = 0;
        if (i < 4 - padding) {
            sextet = Sextet(group[i]);
            if (sextet < 0)
                return false;
        }
        value = (value << 6) | static_cast<UINT>(sextet);
    }
    bytes.push_back(static_cast<char>(value >> 16));
    if (padding < 2)
        bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
    if (padding < 1)
        bytes.push_back(static_cast<char>(value & 0xFF));
    return true;
}

// A run between white space: groups of four; padding only in its last.
bool DecodeRun(const char16_t* run, size_t length, std::string& bytes)
{
    if (length % 4 != 0)
        return false;
    for (size_t at = 0; at < length; at += 4) {
        const bool last = at + 4 == length;
        if (!last && (run[at + 2] == u'=' || run[at + 3] == u'='))
            return false;
        if (!DecodeGroup(run + at, bytes))
            return false;
    }
    return true;
}

}  // namespace

CString GetNoteFileExtension() { return IsLocalEditionProfile() ? kLocalEditionExtension : kQbexExtension; }

CString AppendNoteFileExtension(const CString& name)
{
    if (name.IsEmpty())
        return CString();
    return name + GetNoteFileExtension();
}

bool IsNoteFileExtension(const char16_t* extension)
{
    if (!extension || !*extension)
        return false;
    const CString text(extension);
    if (text.CompareNoCase(kQbexExtension) == 0)
        return true;
    return IsLocalEditionProfile() && text.CompareNoCase(kLocalEditionExtension) == 0;
}

bool EncipherNoteFileText(const char16_t* text, CString& out)
{
    if (!text)
        return false;
    if (!*text)
        return true;
    out.Empty();
    if (!IsLocalEditionProfile())
        return true;
    const std::string utf8 = CString(text).ToUtf8();
    CBuffer block;
    if (!block.SetBytes(utf8.data(), static_cast<UINT>(utf8.size())) || !EncryptTextAes(block, Passphrase()))
        return false;
    out = EncodeEnvelopeBase64(std::string(reinterpret_cast<const char*>(block.GetData()), block.GetSize()));
    return !out.IsEmpty();
}

bool DecipherNoteFileText(CString& text)
{
    if (!IsLocalEditionProfile())
        return false;
    if (text.IsEmpty())
        return true;
    std::string bytes;
    if (!DecodeEnvelopeBase64(text, bytes))
        return false;
    CBuffer block;
    if (!block.SetBytes(bytes.data(), static_cast<UINT>(bytes.size())) || !DecryptTextAes(block, Passphrase()))
        return false;
    std::u16string plain;
    if (!winx::TryUtf8ToUtf16(std::string_view(reinterpret_cast<const char*>(block.GetData()), block.GetSize()),
                              plain) ||
        plain.empty())
        return false;
    text = CString(plain.c_str(), static_cast<int>(plain.size()));
    return true;
}

CString EncodeEnvelopeBase64(const std::string& bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 2 + 8);
    size_t lineLength = 0;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t count = std::min<size_t>(3, bytes.size() - at);
        UINT value = 0;
        for (size_t i = 0; i < 3; ++i)
            value = (value << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        for (size_t i = 0; i < 4; ++i)
            text.push_back(i <= count ? static_cast<char16_t>(kAlphabet[(value >> (18 - 6 * i)) & 0x3F]) : u'=');
        lineLength += 4;
        if (lineLength == kLineLength) {
            text += u"\r\n";
            lineLength = 0;
        }
    }
    if (lineLength != 0)
        text += u"\r\n";
    return CString(text.c_str(), static_cast<int>(text.size()));
}

bool DecodeEnvelopeBase64(const CString& text, std::string& bytes)
{
    const char16_t* units = text.GetString();
    const size_t length = static_cast<size_t>(text.GetLength());
    size_t at = 0;
    while (at < length) {
        if (winx::IsSpace(units[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < length && !winx::IsSpace(units[end]))
            ++end;
        if (!DecodeRun(units + at, end - at, bytes))
            return false;
        at = end;
    }
    return true;
}

}  // namespace qbsync
