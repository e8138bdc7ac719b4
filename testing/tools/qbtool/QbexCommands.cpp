// qbtool's QBEX commands: export notes of a note database as a QBEX document
// on standard output, and import a QBEX file into a note database.
//
//   qbex-export DB --all|UID...
//   qbex-import DB FILE [--notebook NAME]
//
// The tool is the owner of both runs: it names itself "Quillbox/Windows"
// with the program's version, and its import validates every note as QBML.
// A failure exits non-zero after printing the error's name and text.

#include "NoteDatabase.h"
#include "QbTool.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/markup/QBMLValidator.h"
#include "qbclient/markup/qbex/QBExporter.h"
#include "qbclient/markup/qbex/QBImport.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"

#include <charconv>
#include <cstdio>

namespace qbtool {

namespace {

constexpr char16_t kApplicationName[] = u"Quillbox/Windows";

// Standard output as the export's stream.
class CStandardOutputStream final : public IQBExportStream {
public:
    bool Write(CQBExporter& exporter, const void* bytes, UINT count) override
    {
        if (std::fwrite(bytes, 1, count, stdout) == count)
            return true;
        exporter.SetError(QBEX_EXPORT_CANT_WRITE_STREAM);
        return false;
    }
};

// Refuses notes whose content is not valid QBML, and with them the import.
class CValidatingImportProgress final : public CQBImportProgress {
public:
    bool OnImportNoteValidate(CQBImport& import, CTran&, CItem& note) override
    {
        CString content;
        import.GetDatabase().GetItemNoteContent(content, &note);
        const std::string utf8 = content.ToUtf8();
        CQBMLValidator validator;
        if (validator.Validate(utf8.data(), static_cast<int>(utf8.size()), CQBMLValidator::kExtraChecks))
            return true;
        for (const CString& message : validator.GetMessages())
            std::cerr << "qbtool: invalid note content: " << message.ToUtf8() << "\n";
        return false;
    }
};

int FailImport(const CQBImport& import)
{
    return Fail(1, GetImportErrorName(import.GetError()).ToUtf8() + ": " + import.GetErrorText().ToUtf8());
}

}  // namespace

int QbexExport(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2)
        return Fail(kUsageError, "qbex-export DB --all|UID...");
    CNoteDatabase database;
    if (!database.Open(arguments[0], false))
        return kInputError;
    CQBBase& base = database.Base();
    std::vector<UINT> notes;
    if (arguments.size() == 2 && arguments[1] == "--all") {
        for (AttrDict list : {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                              AttrDict::DELETED_LINKED_NOTES, AttrDict::SHARED_NOTES})
            base.GetForwardLinks(notes, base.Aid(list), base.Aid(list));
    } else {
        for (size_t i = 1; i < arguments.size(); ++i) {
            UINT uid = 0;
            const std::string& text = arguments[i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
            if (error != std::errc() || end != text.data() + text.size())
                return Fail(kUsageError, "not a note uid: " + text);
            notes.push_back(uid);
        }
    }
    CStandardOutputStream stream;
    CQBExporter exporter(base, stream);
    exporter.SetApplication(kApplicationName, Context::GetPlainVersionText());
    const bool exported = exporter.ExportNotes(notes, 0);
    if (std::fflush(stdout) != 0)
        return Fail(kOutputError, "cannot write the output");
    if (!exported)
        return Fail(1, GetExportErrorName(exporter.GetError()).ToUtf8());
    return 0;
}

int QbexImport(const std::vector<std::string>& arguments)
{
    CString notebook;
    if (arguments.size() == 4 && arguments[2] == "--notebook")
        notebook = CString(arguments[3].c_str());
    else if (arguments.size() != 2)
        return Fail(kUsageError, "qbex-import DB FILE [--notebook NAME]");
    CNoteDatabase database;
    if (!database.Open(arguments[0], true))
        return kInputError;
    CValidatingImportProgress progress;
    CQBImport import(database.Base(), 0, notebook, &progress);
    if (!import.ImportFile(winx::FromNativePath(arguments[1]), 0))
        return FailImport(import);
    std::printf("%zu\n", import.GetImportedNotes().size());
    return std::fflush(stdout) == 0 ? 0 : kOutputError;
}

}  // namespace qbtool
