#include "qbclient/materials/MaterialLibraryFileTypeHelper.h"

#include "qbclient/core/files/Paths.h"


CMaterialLibraryFileTypeHelper::CMaterialLibraryFileTypeHelper()
    : m_images{u"bmp", u"gif", u"jpeg", u"jpg", u"png"},
      m_audio{u"amr", u"m4a", u"mp3", u"wav"},
      m_wordDocuments{u"doc", u"docm", u"docx", u"dot", u"dotm", u"dotx"},
      m_pdf{u"pdf"},
      m_presentations{u"ppt", u"pptx"},
      m_spreadsheets{u"xls", u"xlsx"},
      m_otherDocuments{u"numbers", u"pages", u"txt", u"key"}
{
}

bool CMaterialLibraryFileTypeHelper::InSet(const ExtensionSet& set, const char16_t* extension)
{
    if (extension == nullptr || *extension == 0)
        return false;
    if (*extension == u'.')
        ++extension;
    for (const CString& member : set) {
        if (member.CompareNoCase(extension) == 0)
            return true;
    }
    return false;
}

int CMaterialLibraryFileTypeHelper::GetFileType(const char16_t* extension) const
{
    if (InSet(m_audio, extension))
        return kAudio;
    if (InSet(m_images, extension))
        return kImage;
    if (InSet(m_wordDocuments, extension))
        return kWordDocument;
    if (InSet(m_spreadsheets, extension))
        return kSpreadsheet;
    if (InSet(m_presentations, extension))
        return kPresentation;
    if (InSet(m_pdf, extension))
        return kPdf;
    if (InSet(m_otherDocuments, extension))
        return kOtherDocument;
    return kUnknown;
}

int CMaterialLibraryFileTypeHelper::GetThumbKind(const char16_t* extension) const
{
    if (IsImage(extension))
        return kThumbImage;
    if (IsAudio(extension))
        return kThumbAudio;
    if (IsDocument(extension))
        return kThumbDocument;
    return kThumbNone;
}

bool CMaterialLibraryFileTypeHelper::IsImage(const char16_t* extension) const
{
    return InSet(m_images, extension);
}

bool CMaterialLibraryFileTypeHelper::IsAudio(const char16_t* extension) const
{
    return InSet(m_audio, extension);
}

bool CMaterialLibraryFileTypeHelper::IsDocument(const char16_t* extension) const
{
    return InSet(m_wordDocuments, extension) || InSet(m_spreadsheets, extension) ||
           InSet(m_presentations, extension) || InSet(m_pdf, extension) || InSet(m_otherDocuments, extension);
}

bool CMaterialLibraryFileTypeHelper::IsSupportedFile(const char16_t* path) const
{
    return IsSupportedExtension(FindExtension(path));
}

bool CMaterialLibraryFileTypeHelper::IsSupportedExtension(const char16_t* extension) const
{
    return extension != nullptr && *extension != 0 &&
           (IsDocument(extension) || IsAudio(extension) || IsImage(extension));
}
