#pragma once
// The questions the program asks the user through message boxes, behind one
// interface: the user-interface layer installs the implementation that
// shows them; until then (and in headless runs and tests) every question is
// answered with its default button. Tests install a service that scripts the
// answers.

#include "platform/String.h"

#include <utility>
#include <vector>

// One defined message box, its parameters and its buttons.
struct MessageBoxRequest {
    CString name;                                          // "ConfirmExistingFileReplace"
    std::vector<std::pair<CString, CString>> parameters;  // {"FileName", path}
    std::vector<CString> buttons;                          // "Replace", "Cancel"
    CString defaultButton;                                 // "Cancel"
};

// The system's save-file question.
struct SaveFileRequest {
    CString filter;            // "Coralink log (*.log)\n*.log\n": a name and a pattern a line
    CString defaultName;       // the name offered
    CString defaultExtension;  // added to a name without one ("log")
};

class IDialogService {
public:
    virtual ~IDialogService() = default;
    // Asks and returns the button chosen.
    virtual CString ShowMessageBox(const MessageBoxRequest& request) = 0;
    // Asks where to save; false when the user cancels (the headless answer).
    virtual bool ChooseSaveFile(const SaveFileRequest& /*request*/, CString& /*path*/) { return false; }
};

// The service in use (the headless default unless one was installed).
IDialogService& GetDialogService();
// Installs a service (not owned; it must outlive its use); null restores the
// headless default. Returns the previous one (null for the default).
IDialogService* SetDialogService(IDialogService* service);

// True at once when no file (a folder does not count) exists at `path`;
// otherwise asks "ConfirmExistingFileReplace" with FileName set to the path
// (buttons "Replace" and "Cancel", the default) and is true only when the
// answer is "Replace".
bool ConfirmFileReplace(const CString& path);
