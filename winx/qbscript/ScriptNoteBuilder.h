#pragma once
// CScriptNoteBuilder: makes one note for createNote, in one transaction of
// the note database: a text note (QBML built from the text) or a note
// holding the source file as its one resource (pen-device ink files
// converted to ink first), with tags and attachments. Every failure is
// reported as one line through the tool's error output; nothing of a failed
// note stays in the database.

#include "qbscript/QBScriptError.h"

#include "qbclient/core/buffers/Buffer.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <map>
#include <vector>

class CItem;
class CQBBase;
class CTran;
class CXMLElement;

// What a note is made from, besides its data.
struct ScriptNoteInfo {
    CString title;
    CString fileName;
    CString mimeType;
    CString sourceAddress;
    CString notebookName;
};

struct ScriptNoteExtras {
    std::vector<CString> tags;
    std::vector<CString> attachments;
    // Day number in UTC; 0: the database's own creation time.
    double date = 0;
    int type = 0;
};

inline constexpr const char16_t* kUntitledNoteTitle = u"Untitled note";
inline constexpr const char16_t* kInkMimeType = u"application/vnd.quillbox.ink";

// "http://" or "https://" (exact case) with something after it.
bool IsHttpUrl(const CString& text);
// The flags of the tool's file-type table for the name's extension (0x40:
// a pen-device ink file).
UINT GetFileTypeFlags(const CString& fileName);
// The body of a text note: one div in a qb-note, LF as br, other control
// characters as U+00A0, CR dropped.
CString TextToQbml(const CString& text);
// The whole note content around a body: declaration, document type, body.
CString WrapQbmlBody(const CString& body);
// Text from a .txt file's bytes: UTF-16 (either order), UTF-8 with its
// byte-order mark, else the ANSI code page (UTF-8 here).
CString DecodeText(const CBuffer& bytes);
// Reads a file or downloads a web address whole; reports its own failure.
bool LoadNoteSource(IQBScriptError* errors, const CString& source, CBuffer& out);

class CScriptNoteBuilder {
public:
    CScriptNoteBuilder(CQBBase& base, IQBScriptError* errors) : m_base(base), m_errors(errors) {}

    bool CreateNoteFromSource(const CString& source, const CString& title, const CString& notebook,
                              const ScriptNoteExtras& extras);
    bool CreateNoteFromText(const CString& text, const CString& title, const CString& notebook,
                            const ScriptNoteExtras& extras);

    UINT CreateNoteFromData(const CBuffer& data, const ScriptNoteInfo& info, const ScriptNoteExtras& extras);
    UINT CreateTextNote(const CString& text, const ScriptNoteInfo& info, const ScriptNoteExtras& extras);

private:
    template <class... Args>
    void Report(const char16_t* format, const Args&... args) const
    {
        if (m_errors)
            m_errors->Printf(format, args...);
    }
    // The note's transaction from its notebook to its commit; `make`
    // builds the note's content (and resource) and gives false on failure.
    UINT BuildNote(const ScriptNoteInfo& info, const ScriptNoteExtras& extras, bool attachmentsAllowed,
                   const std::function<CString(CTran&, CItem&, bool&)>& content);
    bool ConvertInkFile(const CString& fileName, CBuffer& data);
    UINT ResolveNotebook(CTran& tran, const CString& name, int type);
    bool AssignTagsBusiness(CTran& tran, CItem& note, const std::vector<CString>& names, UINT notebook);
    bool AddAttachments(CTran& tran, CItem& note, const std::vector<CString>& paths, CString& body);
    bool AddAttachmentFile(CTran& tran, CItem& note, CString& body, const CString& path);

    CQBBase& m_base;
    IQBScriptError* m_errors;
    // Resources of the note being built, by their MD5 text.
    std::map<CString, CItem*> m_resourcesByHash;
};
