#pragma once
// CMaterialLibraryFileTypeHelper: which files the material library accepts
// and what kind of material each extension makes, decided by extension
// alone (case-insensitive, a leading dot ignored).
//
// A process-wide singleton without state beside its tables, which are built
// in the constructor and only read afterwards: any thread may ask it.

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/String.h"

#include <vector>

class CMaterialLibraryFileTypeHelper : public CSingletonT<CMaterialLibraryFileTypeHelper> {
public:
    // File-type codes, also the cell of a type in the eight-picture strips.
    enum FileType : int {
        kUnknown = 0,
        kImage = 1,
        kAudio = 2,
        kWordDocument = 3,
        kPdf = 4,
        kPresentation = 5,
        kSpreadsheet = 6,
        kOtherDocument = 7,
    };
    // Thumbnail kinds.
    enum ThumbKind : int { kThumbNone = 0, kThumbImage = 1, kThumbDocument = 2, kThumbAudio = 3 };

    CMaterialLibraryFileTypeHelper();
    virtual ~CMaterialLibraryFileTypeHelper() = default;
    CMaterialLibraryFileTypeHelper(const CMaterialLibraryFileTypeHelper&) = delete;
    CMaterialLibraryFileTypeHelper& operator=(const CMaterialLibraryFileTypeHelper&) = delete;

    int GetFileType(const char16_t* extension) const;
    int GetThumbKind(const char16_t* extension) const;
    bool IsImage(const char16_t* extension) const;
    bool IsAudio(const char16_t* extension) const;
    // Word, spreadsheet, presentation, PDF or other document.
    bool IsDocument(const char16_t* extension) const;
    // The extension of the path's last component (from its last dot; a
    // space or separator after that dot leaves none) is a document, audio
    // or image extension.
    bool IsSupportedFile(const char16_t* path) const;
    bool IsSupportedExtension(const char16_t* extension) const;

private:
    using ExtensionSet = std::vector<CString>;
    static bool InSet(const ExtensionSet& set, const char16_t* extension);

    ExtensionSet m_images;
    ExtensionSet m_audio;
    ExtensionSet m_wordDocuments;
    ExtensionSet m_pdf;
    ExtensionSet m_presentations;
    ExtensionSet m_spreadsheets;
    ExtensionSet m_otherDocuments;
};
