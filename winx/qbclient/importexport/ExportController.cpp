#include "qbclient/importexport/ExportController.h"

#include "qbclient/markup/files/FileController.h"
#include "qbclient/markup/qbex/QBExporter.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "platform/File.h"

namespace {

// Base64 text takes four characters for three bytes, and lines.
constexpr double kBase64Growth = 1.37;

ULONGLONG EstimatedSize(CQBBase& base, UINT note)
{
    ULONGLONG size = base.GetUInt(note, base.Aid(AttrDict::CONTENT_LENGTH));
    std::vector<UINT> resources;
    base.GetForwardLinks(resources, note, base.Aid(AttrDict::RESOURCE));
    ULONGLONG resourceBytes = 0;
    for (UINT resource : resources)
        resourceBytes += base.GetUInt(resource, base.Aid(AttrDict::RESOURCE_DATA_SIZE));
    return size + static_cast<ULONGLONG>(static_cast<double>(resourceBytes) * kBase64Growth);
}

}  // namespace

CExportController& CExportController::Instance()
{
    return *CSingletonT<CExportController>::Instance();
}

std::vector<std::vector<UINT>> CExportController::SplitBySize(CQBBase& base, const std::vector<UINT>& notes) const
{
    std::vector<std::vector<UINT>> groups;
    ULONGLONG groupSize = 0;
    for (UINT note : notes) {
        const ULONGLONG size = EstimatedSize(base, note);
        if (groups.empty() || (!groups.back().empty() && groupSize + size > m_sizeLimit)) {
            groups.emplace_back();
            groupSize = 0;
        }
        groups.back().push_back(note);
        groupSize += size;
    }
    return groups;
}

bool CExportController::ExportFile(CQBBase& base, const std::vector<UINT>& notes, CString path, DWORD flags,
                                   std::vector<CString>* written)
{
    CFileController::MakeUniquePath(path);
    const CString partial = path + u".part";
    bool ok = false;
    {
        CQBExportFile file;
        if (file.Open(partial.GetString(), GENERIC_WRITE, 0, CREATE_NEW)) {
            CQBExporter exporter(base, file);
            ok = exporter.ExportNotes(notes, flags);
            if (!ok)
                qb::ProcessLogger().Error(u"CExportController::ExportNotes: \"%s\": %s", path.GetString(),
                                          GetExportErrorName(exporter.GetError()).GetString());
            file.Close();
        } else {
            qb::ProcessLogger().Error(u"CExportController::ExportNotes: can't create \"%s\"", partial.GetString());
        }
    }
    if (ok && !MoveFileW(partial.GetString(), path.GetString())) {
        qb::ProcessLogger().Error(u"CExportController::ExportNotes: can't name \"%s\"", path.GetString());
        ok = false;
    }
    if (!ok) {
        DeleteFileW(partial.GetString());
        return false;
    }
    if (written)
        written->push_back(path);
    return true;
}

bool CExportController::ExportNotes(CQBBase& base, const std::vector<UINT>& notes, const CString& path,
                                    bool includeTags, bool splitBySize, bool includeCoEditingContent,
                                    std::vector<CString>* written)
{
    if (path.IsEmpty() || notes.empty())
        return false;
    DWORD flags = 0;
    if (!includeTags)
        flags |= kQBExportNoTags;
    if (includeCoEditingContent)
        flags |= kQBExportCoEditingContent;
    if (!splitBySize)
        return ExportFile(base, notes, path, flags, written);
    bool ok = true;
    for (const std::vector<UINT>& group : SplitBySize(base, notes))
        ok = ExportFile(base, group, path, flags, written) && ok;
    return ok;
}
