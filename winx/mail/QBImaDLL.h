#pragma once
/* QBImaDLL: the internet-mail library, a flat C interface.
 *
 * It composes, parses and serialises MIME messages, formats and parses header
 * fields, encodes and decodes Base64, quoted-printable and uuencode, and runs
 * SMTP and POP3 client sessions. The records below are read in place by the
 * caller, in the member order given; their layouts are the natural ones of
 * this platform.
 *
 * Conventions:
 * - A function returns 0 or null on failure and leaves an error code (IMA_ERR_*)
 *   in the calling thread's last error (ImaGetLastError).
 * - Texts are 8-bit and zero-terminated; lines end in CR LF. A length of
 *   IMA_ZT ((unsigned)-1) means: up to the terminating zero.
 * - Everything the library hands out is allocated through _imainit and is
 *   released by the caller with _imainit.pfnFree (ImaMemFree by default).
 *
 * Threads: the last error and the random generator are per thread; the
 * registries, the log and ImaInitialize/ImaTerminate are process-wide and are
 * used by one thread at a time. A message and a session are used by one thread
 * at a time.
 */

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IMAAPI __attribute__((visibility("default")))

#define IMA_ZT 0xFFFFFFFFu

/* ---- Frame ------------------------------------------------------------ */

typedef void* (*IMAALLOC)(size_t cb, int fZero);
typedef void* (*IMAREALLOC)(void* pv, size_t cb);
typedef void (*IMAFREE)(void* pv);

typedef struct IMAINIT {
    IMAALLOC pfnAlloc;
    IMAREALLOC pfnRealloc;
    IMAFREE pfnFree;
} IMAINIT;

extern IMAAPI IMAINIT _imainit;

typedef struct IMAVER {
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    char szBanner[64];
} IMAVER;

#define IMA_OK 0u
#define IMA_ERR_ARG 1u
#define IMA_ERR_SYNTAX 2u
#define IMA_ERR_INCOMPLETE 3u
#define IMA_ERR_MEMORY 4u
#define IMA_ERR_UNREGISTERED 5u
#define IMA_ERR_XFER 6u
#define IMA_ERR_STATE 7u
#define IMA_ERR_FAULT 9u
#define IMA_ERR_OPEN 10u
#define IMA_ERR_HOST 11u
#define IMA_ERR_SOCKET 12u
#define IMA_ERR_CONNECT 13u
#define IMA_ERR_SEND 14u
#define IMA_ERR_RECV 15u
#define IMA_ERR_POP3 16u
#define IMA_ERR_REPLY 17u
#define IMA_ERR_NOADDRESS 18u
#define IMA_ERR_NORECIPIENT 19u
#define IMA_ERR_SMTP 20u

/* Where the process id and the pseudo-random numbers (0 to 32767) of
 * boundaries and Message-IDs come from; a null entry takes the built-in
 * source. Times come from the platform clock. Tests fix all three so that
 * composed messages compare byte for byte. */
typedef struct IMAHOOKS {
    uint32_t (*pfnProcessId)(void);
    unsigned (*pfnRandom)(void);
} IMAHOOKS;

IMAAPI int ImaInitialize(const IMAINIT* table);
IMAAPI int ImaTerminate(void);
IMAAPI int ImaGetVersion(IMAVER* ver);
IMAAPI int ImaSetHooks(const IMAHOOKS* hooks);
IMAAPI unsigned ImaSetLastError(unsigned code);
IMAAPI unsigned ImaGetLastError(void);
IMAAPI void* ImaMemAlloc(size_t cb, int fZero);
IMAAPI void* ImaMemRealloc(void* pv, size_t cb);
IMAAPI void ImaMemFree(void* pv);
IMAAPI int ImaFormat(char* buffer, unsigned size, const char* format, ...);
IMAAPI int ImaFormatV(char* buffer, unsigned size, const char* format, va_list args);
IMAAPI void ImaLog(const char* format, ...);
IMAAPI void ImaLogV(const char* format, va_list args);
IMAAPI void ImaAssert(const char* format, ...);

/* ---- Lists, text lists, text buffers ----------------------------------- */

typedef struct LSZ {
    struct LSZ* plszPrev;
    struct LSZ* plszNext;
    uint32_t hash;
    void* pvData;
    uint16_t id;
    char sz[1];
} LSZ;

typedef struct DSZ {
    uint32_t cchAlloc;
    uint32_t cch;
    char* psz;
} DSZ;

IMAAPI int ImaListAdd(void* ppList, void* pItem, int position);
IMAAPI void* ImaListDel(void* ppList, int index);
IMAAPI int ImaListCount(const void* pFirst);
IMAAPI LSZ* ImaAddLsz(LSZ** pplsz, const char* text, unsigned length, int position);
IMAAPI LSZ* ImaGetLsz(LSZ* plsz, const char* text);
IMAAPI int ImaDelLsz(LSZ** pplsz, int index);
IMAAPI void ImaDelLszList(LSZ** pplsz);
IMAAPI int ImaAddDsz(DSZ* pdsz, const char* text, unsigned length);
IMAAPI int ImaAddDszFormat(DSZ* pdsz, const char* format, ...);
IMAAPI int ImaAddDszFormatV(DSZ* pdsz, const char* format, va_list args);
IMAAPI int ImaSetDsz(DSZ* pdsz, const char* text, unsigned length);
IMAAPI int ImaSetDszFormat(DSZ* pdsz, const char* format, ...);
IMAAPI int ImaSetDszFormatV(DSZ* pdsz, const char* format, va_list args);
IMAAPI int ImaFixDsz(DSZ* pdsz);
IMAAPI void ImaDelDsz(DSZ* pdsz);
IMAAPI char ImaSkipSpaces(char** ppsz);
IMAAPI char ImaTrimSpaces(char** ppsz);
IMAAPI char* ImaAllocString(char** ppsz, const char* text, unsigned length);
IMAAPI uint32_t ImaCalcHash(const char* text);
IMAAPI int ImaIsEqPsz(const char* first, const char* second);
IMAAPI int ImaIsEqPch(const char* first, const char* second, unsigned count);
IMAAPI int ImaIsAscii(const char* text, unsigned length);
IMAAPI int ImaIsRfcLine(const char* text, unsigned length);
IMAAPI const char* ImaFindCRLF(const char* text, unsigned length);
IMAAPI int32_t ImaInterlockedIncrement(volatile int32_t* counter);

/* ---- Registries -------------------------------------------------------- */

/* One row of a table for ImaRegisterStdStrings. */
typedef struct IMASTDSTRING {
    uint16_t id;
    const char* psz;
    void* pvData;
} IMASTDSTRING;

/* A charset converter: converts in place from (fFrom 1) or to (fFrom 0) the
 * charset, against windows-1251. */
typedef int (*IMACONVERTER)(char* text, unsigned length, int fFrom);
struct FLD;
/* A header-field parser, run when a field of its id is cooked. */
typedef int (*IMAFIELDPARSER)(struct FLD* pfld);

/* One family per registry. Name lookups ignore case; an unknown name gives
 * 0xFFFF, for header fields 0. */
IMAAPI int ImaRegisterCharset(const char* name, uint16_t id, void* data);
IMAAPI int ImaUnregisterCharset(uint16_t id);
IMAAPI int ImaRegisterStdCharsets(void);
IMAAPI int ImaUnregisterAllCharsets(void);
IMAAPI uint16_t ImaGetRegisteredCharsetId(const char* name);
IMAAPI const char* ImaGetRegisteredCharsetStr(uint16_t id);
IMAAPI void* ImaGetRegisteredCharsetPtr(uint16_t id);

IMAAPI int ImaRegisterContentType(const char* name, uint16_t id, void* data);
IMAAPI int ImaUnregisterContentType(uint16_t id);
IMAAPI int ImaRegisterStdContentTypes(void);
IMAAPI int ImaUnregisterAllContentTypes(void);
IMAAPI uint16_t ImaGetRegisteredContentTypeId(const char* name);
IMAAPI const char* ImaGetRegisteredContentTypeStr(uint16_t id);
IMAAPI void* ImaGetRegisteredContentTypePtr(uint16_t id);

IMAAPI int ImaRegisterContentXfer(const char* name, uint16_t id, void* data);
IMAAPI int ImaUnregisterContentXfer(uint16_t id);
IMAAPI int ImaRegisterStdContentXfers(void);
IMAAPI int ImaUnregisterAllContentXfers(void);
IMAAPI uint16_t ImaGetRegisteredContentXferId(const char* name);
IMAAPI const char* ImaGetRegisteredContentXferStr(uint16_t id);
IMAAPI void* ImaGetRegisteredContentXferPtr(uint16_t id);

IMAAPI int ImaRegisterContentDisp(const char* name, uint16_t id, void* data);
IMAAPI int ImaUnregisterContentDisp(uint16_t id);
IMAAPI int ImaRegisterStdContentDisps(void);
IMAAPI int ImaUnregisterAllContentDisps(void);
IMAAPI uint16_t ImaGetRegisteredContentDispId(const char* name);
IMAAPI const char* ImaGetRegisteredContentDispStr(uint16_t id);
IMAAPI void* ImaGetRegisteredContentDispPtr(uint16_t id);

IMAAPI int ImaRegisterHeaderField(const char* name, uint16_t id, void* data);
IMAAPI int ImaUnregisterHeaderField(uint16_t id);
IMAAPI int ImaRegisterStdHeaderFields(void);
IMAAPI int ImaUnregisterAllHeaderFields(void);
IMAAPI uint16_t ImaGetRegisteredHeaderFieldId(const char* name);
IMAAPI const char* ImaGetRegisteredHeaderFieldStr(uint16_t id);
IMAAPI void* ImaGetRegisteredHeaderFieldPtr(uint16_t id);

IMAAPI int ImaGetRegisteredHeaderFieldIndex(uint16_t id);
IMAAPI int ImaRegisterString(const char* name, uint16_t id, void* data, LSZ** pplsz);
IMAAPI int ImaUnregisterString(uint16_t id, LSZ** pplsz);
IMAAPI int ImaRegisterStdStrings(LSZ** pplsz, const IMASTDSTRING* rows, unsigned count);
IMAAPI int ImaUnregisterAllStrings(LSZ** pplsz);
IMAAPI LSZ* ImaGetRegisteredStringById(uint16_t id, LSZ* plsz);
IMAAPI LSZ* ImaGetRegisteredStringByString(const char* name, LSZ* plsz);
IMAAPI int ImaConvertFromCharset(char* text, unsigned length, uint16_t charset);
IMAAPI int ImaConvertToCharset(char* text, unsigned length, uint16_t charset);

/* ---- Header fields and lexical tokens ---------------------------------- */

#define FLD_DECODED 0x0100
#define FLD_DECODEFAILED 0x4000
#define FLD_BADSYNTAX 0x8000

#define LEX_SPECIAL 0
#define LEX_ATOM 1
#define LEX_QUOTED 2
#define LEX_DOMAINLITERAL 4
#define LEX_COMMENT 8
#define LEX_KINDMASK 0x0F
#define LEX_LWSP 0x10

typedef struct LEX {
    struct LEX* plexNext;
    uint32_t fs;
    char sz[1];
} LEX;

typedef struct FLD {
    struct FLD* pfldPrev;
    struct FLD* pfldNext;
    uint16_t fs;
    uint16_t fld;
    char* pszBody;
    char* pszRawBody;
    void* pvParsed;
    LEX* plex;
    char szName[1];
} FLD;

/* ---- Messages and parts ------------------------------------------------ */

#define IMM_MIME 0x00000001u
#define IMM_8BITHEADERS 0x00000002u
#define IMM_DAMAGED 0x00004000u
#define IMM_DEFECTIVE 0x00008000u
#define IMM_LENIENT 0x00010000u
#define IMM_NORAWBODIES 0x00020000u
#define IMM_NOCOOKEDBODIES 0x00040000u
#define IMM_NOLEXLISTS 0x00080000u
#define IMM_NORAWCONTENT 0x00100000u
#define IMM_NOCOOKEDCONTENT 0x00200000u
#define IMM_NOCONVERT 0x00400000u
#define IMM_SKIPATTACHMENTS 0x00800000u
#define IMM_SMTPDATA 0x01000000u
#define IMM_NOBCC 0x02000000u

#define HDR_BADSTRUCTURE 0x0001
#define HDR_BADCONTENT 0x0002
#define HDR_BADENCODING 0x0004
#define HDR_NOMEMORY 0x0008
#define HDR_TYPEDEFAULT 0x0010
#define HDR_XFERDEFAULT 0x0020
#define HDR_CHARSETDEFAULT 0x0080
#define HDR_EMBEDDED 0x1000
#define HDR_INLINEUU 0x2000
#define HDR_DAMAGED 0x4000
#define HDR_INCOMPLETE 0x8000

typedef struct HDR {
    struct HDR* phdrPrev;
    struct HDR* phdrNext;
    struct HDR* phdrPart;
    FLD* pfldList;
    void* pbContent;
    uint32_t cbContent;
    char* pszRawContent;
    uint32_t cchRawContent;
    uint32_t ichRawContent;
    uint16_t fs;
    uint16_t conType;
    uint16_t conXfer;
    uint16_t conDisp;
    uint16_t conCharset;
    char* pszBoundary;
} HDR;

typedef struct IMM {
    struct IMM* pimmPrev;
    struct IMM* pimmNext;
    HDR* phdr;
    uint32_t nMsg;
    uint32_t fl;
    uint16_t conCharsetDefault;
    uint16_t conXferDefault;
} IMM;

/* Hands out the next line with its CR LF and stores its length; null at the
 * end of the input. The line need only stay valid until the next call. */
typedef const char* (*IMAGETLINE)(unsigned* pcch, void* pv);
/* Takes a piece of serialised text; zero ends the serialisation. */
typedef int (*IMAPUTDATA)(const char* pch, unsigned cch, void* pv);

/* ---- Dates ------------------------------------------------------------- */

typedef struct DTTM {
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t weekday;
    int32_t day;
    int32_t month;
    int32_t year;
    int32_t zone;
} DTTM;

/* ---- Sessions ---------------------------------------------------------- */

#define IMA_IO_DATASEND 0x0001
#define IMA_IO_LINERECV 0x0002
#define IMA_IO_CMDSEND 0x0011
#define IMA_IO_REPLYRECV 0x0012
#define IMA_IO_CLOSE 0x4000
#define IMA_IO_TIMEOUT 0x8000

struct SES;
typedef int (*IMAIOHOOK)(struct SES* pses, unsigned event, void* pv);

typedef struct SES {
    IMM* pimmList;
    uint32_t cMsg;
    int sock;
    char* pbBuf;
    uint32_t cbBuf;
    uint32_t cbFilled;
    char* pchLine;
    uint32_t cchLine;
    IMAIOHOOK pfnHook;
    void* pvHookData;
    volatile int32_t fStop;
    void* hThread;
    void* hMutex;
    void* hIoDone;
    void* hIoStart;
    uint32_t secIoTimeout;
    uint32_t secIdle;
} SES;

/* ---- Content codecs ---------------------------------------------------- */

IMAAPI unsigned ImaEncodeBase64(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut);
IMAAPI unsigned ImaDecodeBase64(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut);
IMAAPI unsigned ImaEncodeQtdPrn(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut);
IMAAPI unsigned ImaDecodeQtdPrn(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut);
IMAAPI unsigned ImaUUEncode(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut);
IMAAPI unsigned ImaUUDecode(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut);

/* ---- Fields ------------------------------------------------------------ */

IMAAPI FLD* ImaCreateField(const char* text, unsigned length, uint32_t flags, unsigned* pcchUsed);
IMAAPI int ImaDestroyField(FLD* pfld);
IMAAPI char* ImaUnfoldFieldBody(const char* text);
IMAAPI LEX* ImaCreateLexicalList(const char* text);
IMAAPI void ImaDestroyLexicalList(LEX* plex);
IMAAPI LEX* ImaSkipLexicalComments(LEX* plex);
IMAAPI char* ImaMakeCanonicalFieldBody(const LEX* plex);
IMAAPI int ImaCookFieldBody(FLD* pfld);
IMAAPI LEX* ImaGetLexicalList(FLD* pfld, int* pfCreated);
IMAAPI const char* ImaGetFieldAttrValue(FLD* pfld, const char* attribute);
IMAAPI const char* ImaGetLexicalAttrValue(LEX* plex, const char* attribute);
IMAAPI char* ImaDecodeFieldString(char* text);
IMAAPI char* ImaEncodeFieldString(char* text, uint16_t charset);
IMAAPI char* ImaMakeRawFieldString(IMM* pimm, char* text);
IMAAPI void ImaDumpLexicalList(const LEX* plex, const char* prefix);

/* ---- Messages ---------------------------------------------------------- */

IMAAPI IMM* ImaCreateMessage(uint32_t flags, IMAGETLINE reader, void* pv);
IMAAPI int ImaDestroyMessage(IMM* pimm);
IMAAPI char* ImaLoadHeader(unsigned* pcch, uint32_t flags, int* pfEnd, IMAGETLINE reader, void* pv);
IMAAPI HDR* ImaCreateHeader(const char* text, unsigned length, uint32_t flags, unsigned* pcchUsed);
IMAAPI int ImaDestroyHeader(HDR* phdr);
IMAAPI FLD* ImaGetHeaderField(const HDR* phdr, uint16_t id);
IMAAPI const char* ImaGetHeaderFieldAttrValue(const HDR* phdr, uint16_t id, const char* attribute);
IMAAPI int ImaGetFieldIndex(const HDR* phdr, uint16_t id);
IMAAPI int ImaDelField(HDR* phdr, uint16_t id);
IMAAPI int ImaDelFieldIndex(HDR* phdr, int index);
IMAAPI HDR* ImaGetParentHeader(const IMM* pimm, const HDR* phdr);
IMAAPI void ImaDumpMessage(const IMM* pimm, const char* prefix);
IMAAPI int ImaDumpAttachments(const IMM* pimm, const char* folder);

/* ---- Composition and serialisation ------------------------------------- */

IMAAPI IMM* ImaComposeMessage(uint32_t flags, uint16_t charset, uint16_t xfer);
IMAAPI int ImaEndComposeMessage(IMM* pimm);
IMAAPI HDR* ImaAddTextHeader(IMM* pimm, HDR* phdrAlternative, const char* text, unsigned length,
                             uint16_t type, uint16_t charset, uint16_t xfer);
IMAAPI int ImaSetTextHeader(HDR* phdr, uint32_t flags, const char* text, unsigned length, uint16_t type,
                            uint16_t charset, uint16_t xfer);
IMAAPI int ImaAppendHeaderText(HDR* phdr, uint32_t flags, const char* text, unsigned length);
IMAAPI int ImaAddText(IMM* pimm, const char* text, unsigned length);
IMAAPI HDR* ImaAddFileAttachment(IMM* pimm, uint16_t type, uint16_t xfer, const void* data, uint32_t size,
                                 const char* fileName);
IMAAPI HDR* ImaAddAttachment(IMM* pimm, uint16_t type, uint16_t xfer, const void* data, uint32_t size);
IMAAPI HDR* ImaAddMsgAttachment(IMM* pimm, IMM* pimmAttached);
IMAAPI int ImaAddPartHeader(IMM* pimm, HDR* phdrNew, HDR* phdrAlternative);
IMAAPI HDR* ImaMakeSubHeader(HDR* phdr, uint32_t flags, uint16_t multipartType);
IMAAPI HDR* ImaMoveHeaderInfo(HDR* phdrSource, HDR* phdrTarget);
IMAAPI int ImaResetHeaderContent(HDR* phdr);
IMAAPI int ImaMakeRawContent(HDR* phdr, uint32_t flags);
IMAAPI int ImaMakeBoundaryString(char* buffer);
IMAAPI int ImaSerializeMessage(const IMM* pimm, uint32_t flags, IMAPUTDATA writer, void* pv);
IMAAPI char* ImaCreateMessageStream(const IMM* pimm, uint32_t flags);

/* ---- Field builders, addresses and dates ------------------------------- */

IMAAPI FLD* ImaAddField(HDR* phdr, uint32_t flags, uint16_t id, const char* format, ...);
/* The attribute and value pairs end with a null attribute. */
IMAAPI FLD* ImaAddContentTypeField(HDR* phdr, uint32_t flags, unsigned type, ...);
IMAAPI FLD* ImaAddContentDispField(HDR* phdr, uint32_t flags, unsigned disp, ...);
IMAAPI FLD* ImaAddContentXferField(HDR* phdr, uint32_t flags, uint16_t xfer);
IMAAPI FLD* ImaAddSubjectField(IMM* pimm, const char* text);
IMAAPI FLD* ImaAddDateField(IMM* pimm, const char* date);
IMAAPI FLD* ImaAddMessageIdField(IMM* pimm, const char* domain);
IMAAPI char* ImaFormatAddressField(IMM* pimm, const char* name, const char* address);
IMAAPI FLD* ImaAddAddressField(IMM* pimm, uint16_t id, const char* name, const char* address);
IMAAPI int ImaParseAddress(const char* text, char* name, char* address, unsigned size);
IMAAPI int ImaGetCurrentDttm(DTTM* pdttm);
IMAAPI char* ImaFormatDateField(IMM* pimm, const DTTM* pdttm);
IMAAPI int ImaParseDateField(FLD* pfld, DTTM* pdttm);
IMAAPI int ImaParseReceivedField(FLD* pfld, DTTM* pdttm);

/* ---- Sessions, SMTP and POP3 ------------------------------------------- */

IMAAPI SES* ImaCreateSession(const char* host, unsigned port, unsigned secIoTimeout, unsigned secIdle,
                             IMAIOHOOK hook, void* pvHook);
IMAAPI int ImaDestroySession(SES* pses);
IMAAPI int ImaOpenSocket(SES* pses, const char* host, unsigned port);
IMAAPI int ImaCloseSocket(SES* pses);
IMAAPI int ImaFormatLine(SES* pses, const char* format, ...);
IMAAPI int ImaFormatLineV(SES* pses, const char* format, va_list args);
IMAAPI int ImaSendLine(SES* pses);
IMAAPI int ImaSendLineEx(SES* pses, const char* text, unsigned length);
IMAAPI int ImaRecvLine(SES* pses);
IMAAPI int ImaCallIoHook(SES* pses, unsigned event);

IMAAPI SES* ImaOpenSmtpSession(const char* host, const char* helo, void* unused);
IMAAPI SES* ImaOpenSmtpSessionEx(const char* host, const char* helo, void* unused, unsigned port,
                                 unsigned secIoTimeout, unsigned secIdle, IMAIOHOOK hook, void* pvHook);
IMAAPI int ImaSendSmtpCmd(SES* pses, const char* format, ...);
IMAAPI int ImaSendSmtpMessage(SES* pses, IMM* pimm);
IMAAPI int ImaSendSmtpMsgList(SES* pses);
IMAAPI int ImaCloseSmtpSession(SES* pses);

IMAAPI SES* ImaOpenPop3Session(const char* host, const char* user, const char* password);
IMAAPI SES* ImaOpenPop3SessionEx(const char* host, const char* user, const char* password, unsigned port,
                                 unsigned secIoTimeout, unsigned secIdle, IMAIOHOOK hook, void* pvHook);
IMAAPI int ImaSendPop3Cmd(SES* pses, const char* format, ...);
IMAAPI IMM* ImaLoadPop3Message(SES* pses, unsigned number, uint32_t flags);
IMAAPI IMM* ImaLoadPop3MessageEx(SES* pses, unsigned number, uint32_t flags, unsigned lines);
IMAAPI int ImaLoadPop3MsgList(SES* pses, uint32_t flags);
IMAAPI int ImaLoadPop3MsgListEx(SES* pses, uint32_t flags, unsigned lines);
IMAAPI int ImaDeletePop3Message(SES* pses, unsigned number);
IMAAPI int ImaClosePop3Session(SES* pses);

#ifdef __cplusplus
}
#endif
