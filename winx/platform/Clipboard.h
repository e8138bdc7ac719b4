#pragma once
// The clipboard: one store of formats and their data per process, opened,
// emptied, filled, read and closed with the Windows calls, plus the OLE data
// object vocabulary (FORMATETC, STGMEDIUM, IDataObject) that drags, drops and
// OleGetClipboard/OleSetClipboard trade in.
//
// The store works headless. When a display is attached, its bridge
// (IClipboardBridge) carries the content to and from the other programs of
// the desktop: it is told when this process has put new content on the
// clipboard, and it may replace the content with what another program offers
// just before this process opens the clipboard.
//
// Rules kept from Windows, which callers rely on:
// - One thread at a time has the clipboard open. OpenClipboard by another
//   thread fails at once with ERROR_ACCESS_DENIED; the holding thread may
//   open it again (with another owner window). Every other call that reads
//   or changes the content needs the calling thread to hold it
//   (ERROR_CLIPBOARD_NOT_OPEN otherwise).
// - EmptyClipboard frees the data, makes the opener's window the owner and
//   counts as a change; so does every SetClipboardData. The sequence number
//   (GetClipboardSequenceNumber) grows by one with each change.
// - Data of memory formats are global memory blocks (GlobalAlloc): after a
//   successful SetClipboardData the clipboard owns the block and frees it
//   when it is emptied or replaced; the caller must not free it. A block
//   handed out by GetClipboardData stays the clipboard's. CF_BITMAP takes a
//   bitmap (HBITMAP), deleted with DeleteObject when replaced. Other handle
//   formats (metafiles, palettes) and delayed rendering (a null handle) are
//   refused with ERROR_INVALID_PARAMETER: nothing here makes them.
// - Text is synthesised: a clipboard holding only CF_UNICODETEXT also
//   offers CF_TEXT and CF_OEMTEXT (UTF-8, the ANSI code page here), and one
//   holding only CF_TEXT or CF_OEMTEXT offers CF_UNICODETEXT; synthesised
//   formats are listed after the real ones and made when first read.
// - Registered formats share the session atom table with registered window
//   messages (RegisterClipboardFormatW, Ipc.h): the same name has the same
//   number in every process.
//
// Ownership: the store is process-wide (one copy even when project shared
// libraries are loaded, since this layer is a shared library) and lives
// until the process ends.
// Threads: any thread may open the clipboard; the calls are serialised.

#include "platform/Com.h"
#include "platform/GdiBitmap.h"  // HGLOBAL, GlobalAlloc
#include "platform/Ipc.h"        // CLIPFORMAT, RegisterClipboardFormatW
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/Window.h"     // HWND, POINT

#include <functional>
#include <vector>

// ---- Standard formats -------------------------------------------------------

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_SYLK = 4;
inline constexpr UINT CF_DIF = 5;
inline constexpr UINT CF_TIFF = 6;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_PALETTE = 9;
inline constexpr UINT CF_PENDATA = 10;
inline constexpr UINT CF_RIFF = 11;
inline constexpr UINT CF_WAVE = 12;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_ENHMETAFILE = 14;
inline constexpr UINT CF_HDROP = 15;
inline constexpr UINT CF_LOCALE = 16;
inline constexpr UINT CF_DIBV5 = 17;

inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// The head of CF_HDROP data: the byte offset of the file list (the header's
// size, 20), a drop point, whether it lies in the non-client area, and
// whether the names are UTF-16 (else 8-bit). The list follows: each name
// with its terminating NUL, then one more NUL.
struct DROPFILES {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};
static_assert(sizeof(DROPFILES) == 20);

// ---- The clipboard calls ----------------------------------------------------

// Opens the clipboard for the calling thread with `owner` (may be null) as
// the window that becomes the owner at EmptyClipboard. FALSE with
// ERROR_ACCESS_DENIED while another thread has it open.
BOOL OpenClipboard(HWND owner);
// Closes it; FALSE with ERROR_CLIPBOARD_NOT_OPEN when the calling thread does
// not hold it. After changes, the display's bridge is told.
BOOL CloseClipboard();
// Frees the content; the opener's window becomes the owner.
BOOL EmptyClipboard();
// Puts `data` under `format`, replacing (and freeing) data already there.
// The data handle on success, null on failure (the caller keeps the handle).
HANDLE SetClipboardData(UINT format, HANDLE data);
// The data of a format (owned by the clipboard), null when absent.
HANDLE GetClipboardData(UINT format);
// Whether a format is offered; needs no open clipboard.
BOOL IsClipboardFormatAvailable(UINT format);
// How many formats are offered, synthesised ones included.
int CountClipboardFormats();
// The format after `format` (0 starts), in the order they were set, then
// the synthesised ones; 0 at the end, with the last error 0 (ERROR_SUCCESS),
// or 0 with ERROR_CLIPBOARD_NOT_OPEN.
UINT EnumClipboardFormats(UINT format);
DWORD GetClipboardSequenceNumber();
// The window that last emptied the clipboard; null when none did, or when
// the content came from another program.
HWND GetClipboardOwner();
// The window the clipboard is open for; null when closed or opened without.
HWND GetOpenClipboardWindow();
// The name of a registered format and its length; 0 for a standard or an
// unknown number.
int GetClipboardFormatNameW(UINT format, LPWSTR name, int capacity);

// ---- OLE data objects ---------------------------------------------------------

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;
inline constexpr DWORD TYMED_GDI = 16;
inline constexpr DWORD TYMED_MFPICT = 32;
inline constexpr DWORD TYMED_ENHMF = 64;

inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

inline constexpr HRESULT DV_E_FORMATETC = winx::Hr(0x80040064);
inline constexpr HRESULT DV_E_TYMED = winx::Hr(0x80040069);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = winx::Hr(0x80040003);
inline constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
inline constexpr HRESULT CLIPBRD_E_CANT_OPEN = winx::Hr(0x800401D0);
inline constexpr HRESULT CLIPBRD_E_CANT_SET = winx::Hr(0x800401D2);

// Target devices are never described here; the pointer is always null.
struct DVTARGETDEVICE;

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

// A storage medium: a global block (hGlobal), a stream (pstm, one
// reference) or a GDI handle (hBitmap), and the object that releases it in
// place of the receiver (pUnkForRelease, usually null).
struct STGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
    };
    IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;

// Frees what a medium holds: the global block, the stream's reference or
// the bitmap (or releases pUnkForRelease instead), and clears the medium.
void ReleaseStgMedium(STGMEDIUM* medium);

struct IEnumFORMATETC : IUnknown {
    static constexpr IID Iid = {0x00000103, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    using Base = IUnknown;

    virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** clone) = 0;
};
inline constexpr IID IID_IEnumFORMATETC = IEnumFORMATETC::Iid;

struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
    static constexpr IID Iid = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    using Base = IUnknown;

    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** advises) = 0;
};
inline constexpr IID IID_IDataObject = IDataObject::Iid;

// A standard enumerator over a copy of `count` formats (S_OK), E_INVALIDARG
// for a null out pointer.
HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** enumerator);

// Puts the HGLOBAL formats of a data object on the clipboard at once, in its
// enumeration order (other media are left out), owned by no window; a null
// object empties the clipboard. CLIPBRD_E_CANT_OPEN while another thread has
// it open.
HRESULT OleSetClipboard(IDataObject* data);
// A data object over a copy of the clipboard's memory formats, taken now
// (TYMED_HGLOBAL, DVASPECT_CONTENT). CLIPBRD_E_CANT_OPEN while another
// thread has the clipboard open.
HRESULT OleGetClipboard(IDataObject** data);
// S_OK while the clipboard still holds what OleSetClipboard put there from
// this object, S_FALSE otherwise.
HRESULT OleIsCurrentClipboard(IDataObject* data);
// The content was rendered by OleSetClipboard already; this forgets the object.
HRESULT OleFlushClipboard();

namespace winx {

// ---- The display's bridge -------------------------------------------------------

// The bytes of one format, as the bridge reads or brings them.
struct ClipboardFormatData {
    UINT format = 0;
    std::vector<BYTE> bytes;
};

// Makes the bytes of `format` of content another program offers, when this
// process first reads that format; false when the format cannot be had
// (GetClipboardData then answers null). Called on the reading thread with
// the clipboard open and no lock of the store held.
using ClipboardRenderer = std::function<bool(UINT format, std::vector<BYTE>& bytes)>;

// Implemented by the display that joins the clipboard to the desktop's.
// Both calls come without any lock of the store held, on the thread that
// opens or closes the clipboard.
class IClipboardBridge {
public:
    // This process has changed the content and closed the clipboard: offer
    // it to the other programs (ReadClipboardForBridge gives the content).
    virtual void OnClipboardChanged(DWORD sequenceNumber) = 0;
    // A thread of this process is about to open the clipboard: when another
    // program now owns the desktop's clipboard, bring its content in with
    // SetClipboardFromOutside.
    virtual void OnClipboardOpening() = 0;

protected:
    ~IClipboardBridge() = default;
};

// Attaches the bridge (borrowed; it must stay until it is detached with
// null).
void SetClipboardBridge(IClipboardBridge* bridge);

// The content as it is, for the bridge to serve: every memory format in
// order, with a copy of its bytes, synthesised text formats included (a
// CF_BITMAP is left out). Needs no open clipboard.
std::vector<ClipboardFormatData> ReadClipboardForBridge();

// Replaces the content with what another program offers: the formats in
// their order, their bytes made by `render` when first read. The owner
// becomes null and the sequence number grows. False with ERROR_ACCESS_DENIED
// while a thread has the clipboard open (the bridge calls it from
// OnClipboardOpening, before the open takes effect).
bool SetClipboardFromOutside(std::vector<UINT> formats, ClipboardRenderer render);

}  // namespace winx
