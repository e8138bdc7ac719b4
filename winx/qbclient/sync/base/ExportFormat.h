#pragma once
// The file format of exported notes in the active service profile: the
// local edition's profile exports ".notes" files, every other ".qbex".

#include "platform/String.h"

namespace qbsync {

// ".notes" in the local edition's profile, else ".qbex".
CString GetExportFileExtension();
// The name followed by the export extension; empty for an empty name.
CString MakeExportFileName(const CString& name);
// The note-content filter of imports of the local edition's files. The
// local edition's content cipher is not built yet: in that profile content
// passes through unchanged (true); elsewhere nothing is decoded (false).
bool DecodeLocalEditionContent(CString& content);

}  // namespace qbsync
