// SweepTool: run when the client is removed, it deletes the client's
// desktop entries from every user's profile and logs each step. It always
// ends with 0.
//
//   SweepTool [shortcut name words...]   (default "Coralink")

#include "installer/SweepTool/ProfileSweep.h"
#include "installer/SweepTool/SweepLog.h"

#include "platform/Folders.h"

int main(int argc, char** argv)
{
    quillbox::Log log;
    const CString temp = winx::GetKnownFolder(winx::KnownFolder::Temp);
    if (!temp.IsEmpty())
        log.Open(temp + u"/CoralinkSetup.log");
    log.WriteBlankLine();
    quillbox::LogFormat(log, "Coralink Uninstall Cleanup has started");
    const std::string name = JoinShortcutName(argc, argv);
    quillbox::LogFormat(log, "Shortcut name: %s", name.c_str());
    SweepProfiles(name, log);
    quillbox::LogFormat(log, "Coralink Uninstall Cleanup finished.");
    log.Close();
    return 0;
}
