#pragma once
// The note file envelope of the local edition. When the active service
// profile is the local edition's, exported notes are written as ".notes"
// files instead of ".qbex": the QBEX text, as UTF-8, goes into a "QBC0"
// block (CryptBlock.h) under the edition's pass phrase (the option
// LocalEditionNotePassphrase, never logged), written as Base64 in lines of
// at most 76 characters, each ended by "\r\n". The import recognises both
// extensions and turns such a file back into QBEX text.
//
// The envelope hides the text from a casual look only: every client of
// the edition knows the pass phrase.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>

namespace qbsync {

// ".notes" in the local edition, else ".qbex".
CString GetNoteFileExtension();
// The name followed by GetNoteFileExtension; empty for an empty name.
CString AppendNoteFileExtension(const CString& name);
// ".qbex" in any letter case; ".notes" too in the local edition. False for
// a null or empty extension.
bool IsNoteFileExtension(const char16_t* extension);

// The export's transform. Null text: false. Empty text: true, `out`
// untouched. Outside the local edition: true with `out` emptied. Else the
// envelope of the text into `out`; true when it is not empty.
[[nodiscard]] bool EncipherNoteFileText(const char16_t* text, CString& out);
// The import's transform, in place. Outside the local edition: false.
// Empty text: true. Else the QBEX text the envelope holds; false when the
// Base64, the block or its UTF-8 is not sound, or the text is empty.
[[nodiscard]] bool DecipherNoteFileText(CString& text);

// The envelope's Base64: whole groups of four characters in lines of up to
// 76, each line followed by "\r\n".
CString EncodeEnvelopeBase64(const std::string& bytes);
// Reads runs of characters between white space; each run must be a
// multiple of 4 characters of the standard alphabet ("=" padding at the end
// of a group of four). False on any other run; `bytes` then holds what came
// before.
[[nodiscard]] bool DecodeEnvelopeBase64(const CString& text, std::string& bytes);

}  // namespace qbsync
