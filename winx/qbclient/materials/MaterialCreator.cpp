#include "qbclient/materials/MaterialCreator.h"

#include "qbclient/materials/MaterialDataBaseController.h"
#include "qbclient/materials/MaterialLibraryFileTypeHelper.h"
#include "qbclient/materials/MaterialLimitController.h"

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/text/FormatByteSize.h"

#include "platform/File.h"

namespace MaterialLibrary {

namespace {

// A FIFO, device or folder passes the type test by its name alone but
// cannot be stored: reading it would block or never end. A path that cannot
// be queried at all stays in (size 0); storing it fails later on its own.
bool IsFolderOrDevice(const CString& path)
{
    const DWORD attributes = GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
}

}  // namespace

CMaterialCreator::CMaterialCreator()
{
    QB_LOG_DEBUG(u"CMaterialCreator::ctor: %08x\n", qb::AddressForLog(this));
}

bool CMaterialCreator::AddFiles(const std::vector<CString>& paths)
{
    CBaseController* controller = CBaseController::Instance();
    CQBBase* database = controller ? controller->GetNoteDatabase() : nullptr;
    if (!database)
        return false;
    const ULONGLONG maxSize = database->GetLegacyBusinessMaterialSizeMax();

    const CMaterialLibraryFileTypeHelper* types = CMaterialLibraryFileTypeHelper::Instance();
    if (!types)
        return false;
    bool noticeShown = false;
    std::vector<CString> accepted;
    for (const CString& path : paths) {
        if (!types->IsSupportedFile(path.GetString()) || IsFolderOrDevice(path))
            continue;
        ULONGLONG size = 0;
        GetFileSize64(path.GetString(), size);
        if (size > maxSize) {
            CString sizeText;
            CString maxText;
            qb::ProcessLogger().Error(
                u"Can't attach files. Attaching these files of size %s to material library, would exceed the maximum allowed material size of %s",
                FormatByteSize(sizeText, size, 0).GetString(), FormatByteSize(maxText, maxSize, 0).GetString());
            if (!noticeShown) {
                noticeShown = true;
                if (CMaterialLimitController* limits = CMaterialLimitController::Instance())
                    limits->ShowSizeExceededAlert();
            }
            continue;
        }
        accepted.push_back(path);
    }
    if (accepted.empty())
        return false;

    MaterialInsertTask task;
    task.kind = kAddedFilesTaskKind;
    task.files = std::move(accepted);
    CMaterialDataBaseController* queue = CMaterialDataBaseController::Instance();
    return queue != nullptr && queue->AddInsertTask(task);
}

}  // namespace MaterialLibrary
