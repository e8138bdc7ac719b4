// The five process-wide registries (charsets, content types, transfer
// encodings, dispositions, header fields), the registry operations on any
// text list, and the Cyrillic charset converters.

#include "mail/ImaInternal.h"

#include <iterator>

namespace ima {

namespace {

// Between each code page and windows-1251 only the 66 letters of the Russian
// alphabet travel; every other byte from 0x80 on becomes a question mark.
// ISO 8859-5 read into windows-1251 also keeps its capitals in 0x80-0x9F and
// a few Latin look-alikes.
constexpr unsigned char kKoi8rToCp1251[128] = {
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0xB8, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0xA8, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xFE, 0xE0, 0xE1, 0xF6, 0xE4, 0xE5, 0xF4, 0xE3, 0xF5, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE,
    0xEF, 0xFF, 0xF0, 0xF1, 0xF2, 0xF3, 0xE6, 0xE2, 0xFC, 0xFB, 0xE7, 0xF8, 0xFD, 0xF9, 0xF7, 0xFA,
    0xDE, 0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4, 0xC3, 0xD5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE,
    0xCF, 0xDF, 0xD0, 0xD1, 0xD2, 0xD3, 0xC6, 0xC2, 0xDC, 0xDB, 0xC7, 0xD8, 0xDD, 0xD9, 0xD7, 0xDA,
};
constexpr unsigned char kCp1251ToKoi8r[128] = {
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xB3, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xA3, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xE1, 0xE2, 0xF7, 0xE7, 0xE4, 0xE5, 0xF6, 0xFA, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
    0xF2, 0xF3, 0xF4, 0xF5, 0xE6, 0xE8, 0xE3, 0xFE, 0xFB, 0xFD, 0xFF, 0xF9, 0xF8, 0xFC, 0xE0, 0xF1,
    0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
    0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8, 0xC3, 0xDE, 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1,
};
constexpr unsigned char kCp866ToCp1251[128] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
    0xA8, 0xB8, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
};
constexpr unsigned char kCp1251ToCp866[128] = {
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xF0, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xF1, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
};
constexpr unsigned char kIso88595ToCp1251[128] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0x3F, 0xA8, 0x3F, 0x3F, 0x3F, 0x53, 0x49, 0x4F, 0x4A, 0x3F, 0x3F, 0x48, 0x4B, 0x2D, 0x3F, 0x3F,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
    0x3F, 0xB8, 0x3F, 0x3F, 0x3F, 0x73, 0x69, 0x3F, 0x6A, 0x3F, 0x3F, 0x68, 0x6B, 0x15, 0x3F, 0x3F,
};
constexpr unsigned char kCp1251ToIso88595[128] = {
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xA1, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xF1, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
};

int Convert(char* text, unsigned length, const unsigned char* table)
{
    length = Length(text, length);
    for (unsigned i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            text[i] = static_cast<char>(table[byte - 0x80]);
        }
    }
    return 1;
}

int Koi8rConverter(char* text, unsigned length, int fFrom)
{
    return Convert(text, length, fFrom ? kKoi8rToCp1251 : kCp1251ToKoi8r);
}

int Cp866Converter(char* text, unsigned length, int fFrom)
{
    return Convert(text, length, fFrom ? kCp866ToCp1251 : kCp1251ToCp866);
}

int Iso88595Converter(char* text, unsigned length, int fFrom)
{
    return Convert(text, length, fFrom ? kIso88595ToCp1251 : kCp1251ToIso88595);
}

void* Data(IMACONVERTER converter) { return reinterpret_cast<void*>(converter); }
void* Data(IMAFIELDPARSER parser) { return reinterpret_cast<void*>(parser); }

const IMASTDSTRING kStdCharsets[] = {
    {0x0001, "iso-8859-1", nullptr},
    {0x0002, "iso-8859-2", nullptr},
    {0x0003, "iso-8859-3", nullptr},
    {0x0004, "iso-8859-4", nullptr},
    {0x0005, "iso-8859-5", Data(Iso88595Converter)},
    {0x0006, "iso-8859-6", nullptr},
    {0x0007, "iso-8859-7", nullptr},
    {0x0008, "iso-8859-8", nullptr},
    {0x0009, "iso-8859-9", nullptr},
    {0x000A, "us-ascii", nullptr},
    {0x000A, "ascii", nullptr},
    {0x8001, "koi8-r", Data(Koi8rConverter)},
    {0x8001, "koi8-u", Data(Koi8rConverter)},
    {0x8002, "x-cp866", Data(Cp866Converter)},
    {0x8002, "dos-866", Data(Cp866Converter)},
    {0x8003, "windows-1251", nullptr},
    {0x8003, "x-cp1251", nullptr},
    {0x8004, "utf-8", nullptr},
};

// Column by column: "text" first, "application/ms-tnef" last.
const IMASTDSTRING kStdContentTypes[] = {
    {0x0100, "text", nullptr},
    {0x0200, "image", nullptr},
    {0x0300, "audio", nullptr},
    {0x0400, "video", nullptr},
    {0x0500, "message", nullptr},
    {0x0600, "multipart", nullptr},
    {0x0700, "application", nullptr},
    {0x0111, "text/plain", nullptr},
    {0x0220, "image/jpeg", nullptr},
    {0x0221, "image/gif", nullptr},
    {0x0222, "image/png", nullptr},
    {0x0330, "audio/basic", nullptr},
    {0x0440, "video/mpeg", nullptr},
    {0x0550, "message/rfc822", nullptr},
    {0x0551, "message/partial", nullptr},
    {0x0552, "message/externalbody", nullptr},
    {0x0660, "multipart/mixed", nullptr},
    {0x0661, "multipart/alternative", nullptr},
    {0x0662, "multipart/parallel", nullptr},
    {0x0663, "multipart/digest", nullptr},
    {0x0664, "multipart/related", nullptr},
    {0x0770, "application/octetstream", nullptr},
    {0x0771, "application/postscript", nullptr},
    {0x0191, "text/html", nullptr},
    {0x07F1, "application/ms-tnef", nullptr},
};

const IMASTDSTRING kStdContentXfers[] = {
    {0x0001, "7bit", nullptr},
    {0x0002, "8bit", nullptr},
    {0x0003, "binary", nullptr},
    {0x0004, "base64", nullptr},
    {0x0005, "quoted-printable", nullptr},
    {0x8001, "x-uuencode", nullptr},
    {0x8001, "x-uue", nullptr},
};

const IMASTDSTRING kStdContentDisps[] = {
    {0x0001, "inline", nullptr},
    {0x0002, "attachment", nullptr},
};

// The order is also the order in which composition places fields.
const IMASTDSTRING kStdHeaderFields[] = {
    {0x0001, "Received", Data(ReceivedFieldParser)},
    {0x0002, "From", nullptr},
    {0x0003, "To", nullptr},
    {0x0004, "Cc", nullptr},
    {0x0005, "Bcc", nullptr},
    {0x8006, "Subject", nullptr},
    {0x0007, "Date", Data(DateFieldParser)},
    {0x0008, "Message-ID", nullptr},
    {0x0009, "Return-path", nullptr},
    {0x000A, "Reply-To", nullptr},
    {0x000B, "In-Reply-To", nullptr},
    {0x000C, "Sender", nullptr},
    {0x000D, "References", nullptr},
    {0x000E, "Keywords", nullptr},
    {0x800F, "Comments", nullptr},
    {0x0010, "Encrypted", nullptr},
    {0x0011, "Resent-Reply-To", nullptr},
    {0x0012, "Resent-From", nullptr},
    {0x0013, "Resent-Sender", nullptr},
    {0x0014, "Resent-Date", nullptr},
    {0x0015, "Resent-To", nullptr},
    {0x0016, "Resent-cc", nullptr},
    {0x0017, "Resent-bcc", nullptr},
    {0x0018, "Resent-Message-ID", nullptr},
    {0x0101, "MIME-Version", nullptr},
    {0x0102, "Content-Type", nullptr},
    {0x0103, "Content-Transfer-Encoding", nullptr},
    {0x0104, "Content-ID", nullptr},
    {0x0105, "Content-Description", nullptr},
    {0x0106, "Content-Disposition", nullptr},
    {0x0201, "X-Mailer", nullptr},
    {0x0202, "X-MS-TNEF-Correlator", nullptr},
};

LSZ* g_registries[5] = {};

}  // namespace

LSZ*& RegistryList(Registry registry) { return g_registries[static_cast<int>(registry)]; }

void EmptyAllRegistries()
{
    for (LSZ*& list : g_registries) {
        ImaUnregisterAllStrings(&list);
    }
}

IMACONVERTER ConverterOf(uint16_t charset)
{
    return reinterpret_cast<IMACONVERTER>(ImaGetRegisteredCharsetPtr(charset));
}

}  // namespace ima

using namespace ima;

namespace {

uint16_t IdOf(Registry registry, const char* name, uint16_t missing)
{
    const LSZ* entry = ImaGetLsz(RegistryList(registry), name);
    return entry ? entry->id : missing;
}

const char* NameOf(Registry registry, uint16_t id)
{
    const LSZ* entry = ImaGetRegisteredStringById(id, RegistryList(registry));
    return entry ? entry->sz : nullptr;
}

void* DataOf(Registry registry, uint16_t id)
{
    const LSZ* entry = ImaGetRegisteredStringById(id, RegistryList(registry));
    return entry ? entry->pvData : nullptr;
}

}  // namespace

extern "C" {

IMAAPI int ImaRegisterString(const char* name, uint16_t id, void* data, LSZ** pplsz)
{
    if (!name || !pplsz) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (LSZ* entry = ImaGetLsz(*pplsz, name); entry && std::strlen(entry->sz) == std::strlen(name)) {
        return entry->id == id ? 1 : Fail(IMA_ERR_STATE, 0);
    }
    LSZ* entry = ImaAddLsz(pplsz, name, IMA_ZT, -1);
    if (!entry) {
        return Fail(IMA_ERR_MEMORY, 0);
    }
    entry->id = id;
    entry->pvData = data;
    return 1;
}

IMAAPI int ImaUnregisterString(uint16_t id, LSZ** pplsz)
{
    int index = 0;
    for (LSZ* entry = pplsz ? *pplsz : nullptr; entry; entry = entry->plszNext, ++index) {
        if (entry->id == id) {
            return ImaDelLsz(pplsz, index);
        }
    }
    return Fail(IMA_ERR_UNREGISTERED, 0);
}

IMAAPI int ImaRegisterStdStrings(LSZ** pplsz, const IMASTDSTRING* rows, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (!ImaRegisterString(rows[i].psz, rows[i].id, rows[i].pvData, pplsz)) {
            return 0;
        }
    }
    return 1;
}

IMAAPI int ImaUnregisterAllStrings(LSZ** pplsz)
{
    ImaDelLszList(pplsz);
    return 1;
}

IMAAPI LSZ* ImaGetRegisteredStringById(uint16_t id, LSZ* plsz)
{
    for (; plsz; plsz = plsz->plszNext) {
        if (plsz->id == id) {
            return plsz;
        }
    }
    return nullptr;
}

IMAAPI LSZ* ImaGetRegisteredStringByString(const char* name, LSZ* plsz) { return ImaGetLsz(plsz, name); }

IMAAPI int ImaRegisterCharset(const char* name, uint16_t id, void* data) { return ImaRegisterString(name, id, data, &RegistryList(Registry::Charset)); }
IMAAPI int ImaUnregisterCharset(uint16_t id) { return ImaUnregisterString(id, &RegistryList(Registry::Charset)); }
IMAAPI int ImaRegisterStdCharsets(void) { return ImaRegisterStdStrings(&RegistryList(Registry::Charset), kStdCharsets, std::size(kStdCharsets)); }
IMAAPI int ImaUnregisterAllCharsets(void) { return ImaUnregisterAllStrings(&RegistryList(Registry::Charset)); }
IMAAPI uint16_t ImaGetRegisteredCharsetId(const char* name) { return IdOf(Registry::Charset, name, 0xFFFF); }
IMAAPI const char* ImaGetRegisteredCharsetStr(uint16_t id) { return NameOf(Registry::Charset, id); }
IMAAPI void* ImaGetRegisteredCharsetPtr(uint16_t id) { return DataOf(Registry::Charset, id); }

IMAAPI int ImaRegisterContentType(const char* name, uint16_t id, void* data) { return ImaRegisterString(name, id, data, &RegistryList(Registry::ContentType)); }
IMAAPI int ImaUnregisterContentType(uint16_t id) { return ImaUnregisterString(id, &RegistryList(Registry::ContentType)); }
IMAAPI int ImaRegisterStdContentTypes(void) { return ImaRegisterStdStrings(&RegistryList(Registry::ContentType), kStdContentTypes, std::size(kStdContentTypes)); }
IMAAPI int ImaUnregisterAllContentTypes(void) { return ImaUnregisterAllStrings(&RegistryList(Registry::ContentType)); }
IMAAPI uint16_t ImaGetRegisteredContentTypeId(const char* name) { return IdOf(Registry::ContentType, name, 0xFFFF); }
IMAAPI const char* ImaGetRegisteredContentTypeStr(uint16_t id) { return NameOf(Registry::ContentType, id); }
IMAAPI void* ImaGetRegisteredContentTypePtr(uint16_t id) { return DataOf(Registry::ContentType, id); }

IMAAPI int ImaRegisterContentXfer(const char* name, uint16_t id, void* data) { return ImaRegisterString(name, id, data, &RegistryList(Registry::ContentXfer)); }
IMAAPI int ImaUnregisterContentXfer(uint16_t id) { return ImaUnregisterString(id, &RegistryList(Registry::ContentXfer)); }
IMAAPI int ImaRegisterStdContentXfers(void) { return ImaRegisterStdStrings(&RegistryList(Registry::ContentXfer), kStdContentXfers, std::size(kStdContentXfers)); }
IMAAPI int ImaUnregisterAllContentXfers(void) { return ImaUnregisterAllStrings(&RegistryList(Registry::ContentXfer)); }
IMAAPI uint16_t ImaGetRegisteredContentXferId(const char* name) { return IdOf(Registry::ContentXfer, name, 0xFFFF); }
IMAAPI const char* ImaGetRegisteredContentXferStr(uint16_t id) { return NameOf(Registry::ContentXfer, id); }
IMAAPI void* ImaGetRegisteredContentXferPtr(uint16_t id) { return DataOf(Registry::ContentXfer, id); }

IMAAPI int ImaRegisterContentDisp(const char* name, uint16_t id, void* data) { return ImaRegisterString(name, id, data, &RegistryList(Registry::ContentDisp)); }
IMAAPI int ImaUnregisterContentDisp(uint16_t id) { return ImaUnregisterString(id, &RegistryList(Registry::ContentDisp)); }
IMAAPI int ImaRegisterStdContentDisps(void) { return ImaRegisterStdStrings(&RegistryList(Registry::ContentDisp), kStdContentDisps, std::size(kStdContentDisps)); }
IMAAPI int ImaUnregisterAllContentDisps(void) { return ImaUnregisterAllStrings(&RegistryList(Registry::ContentDisp)); }
IMAAPI uint16_t ImaGetRegisteredContentDispId(const char* name) { return IdOf(Registry::ContentDisp, name, 0xFFFF); }
IMAAPI const char* ImaGetRegisteredContentDispStr(uint16_t id) { return NameOf(Registry::ContentDisp, id); }
IMAAPI void* ImaGetRegisteredContentDispPtr(uint16_t id) { return DataOf(Registry::ContentDisp, id); }

IMAAPI int ImaRegisterHeaderField(const char* name, uint16_t id, void* data) { return ImaRegisterString(name, id, data, &RegistryList(Registry::HeaderField)); }
IMAAPI int ImaUnregisterHeaderField(uint16_t id) { return ImaUnregisterString(id, &RegistryList(Registry::HeaderField)); }
IMAAPI int ImaRegisterStdHeaderFields(void) { return ImaRegisterStdStrings(&RegistryList(Registry::HeaderField), kStdHeaderFields, std::size(kStdHeaderFields)); }
IMAAPI int ImaUnregisterAllHeaderFields(void) { return ImaUnregisterAllStrings(&RegistryList(Registry::HeaderField)); }
IMAAPI uint16_t ImaGetRegisteredHeaderFieldId(const char* name) { return IdOf(Registry::HeaderField, name, 0); }
IMAAPI const char* ImaGetRegisteredHeaderFieldStr(uint16_t id) { return NameOf(Registry::HeaderField, id); }
IMAAPI void* ImaGetRegisteredHeaderFieldPtr(uint16_t id) { return DataOf(Registry::HeaderField, id); }


IMAAPI int ImaGetRegisteredHeaderFieldIndex(uint16_t id)
{
    int index = 0;
    for (const LSZ* entry = RegistryList(Registry::HeaderField); entry; entry = entry->plszNext, ++index) {
        if (entry->id == id) {
            return index;
        }
    }
    return -1;
}

IMAAPI int ImaConvertFromCharset(char* text, unsigned length, uint16_t charset)
{
    const IMACONVERTER converter = ConverterOf(charset);
    return text && converter ? converter(text, length, 1) : 0;
}

IMAAPI int ImaConvertToCharset(char* text, unsigned length, uint16_t charset)
{
    const IMACONVERTER converter = ConverterOf(charset);
    return text && converter ? converter(text, length, 0) : 0;
}

}  // extern "C"
