#pragma once
// The HTML of note resources that are not plain pictures: whether a
// resource shows as an attachment block, the size of that block, and the
// fragment a host writes for it (a PDF as an embedded document or as page
// pictures, anything else as an attachment block picture).
//
// Threads: the host's; nothing is kept between calls.

#include "platform/String.h"
#include "platform/Types.h"

class CQBBase;
class Options;

// The embedded browser serves the PDF resource that the query parameters
// "uid" and "index" name at this reserved address, which never resolves
// outside the program.
inline constexpr const char16_t* kInternalPdfAddress = u"http://qb-pdf.invalid";

// The rich editor's built-in media address, which serves audio, video and
// text resources by "uid" and "index".
inline constexpr const char16_t* kRichEditorMediaAddress = u"http://qb-media.invalid/media";

// Whether a resource of this type is shown as an attachment block: a PDF by
// the "ShowPDFAsAttachments" option; with the attachment flag, unless it is
// a picture and pictures may not be attachments; any other type when it is
// not one that is shown inline.
bool IsShownAsAttachment(const CString& mimeType, bool attachment, const Options& options);

// The attachment block's size: with a label, the program-scaled 380 x 60;
// without (editor HTML), 300 x 60 corrected for a screen whose scale differs
// from the program's.
void GetAttachmentBlockSize(UINT& width, UINT& height, bool withLabel);

// Appends the fragment of the resource that `sourceUrl` names (a database
// resource URL) to `html`; false tells the caller to write its ordinary
// picture tag. Every value in the HTML is escaped.
bool WriteResourceFragment(CQBBase& database, const Options& options, CString& html, const CString& sourceUrl,
                           const CString& fileName, const CString& mimeType, bool attachment, bool printPages);

// The same for the rich editor: one img element whose attributes come in
// ascending order of their names.
bool WriteRichEditorResourceFragment(CQBBase& database, const Options& options, CString& html,
                                     const CString& sourceUrl, const CString& fileName, const CString& mimeType,
                                     const CString& hash, bool attachment);
