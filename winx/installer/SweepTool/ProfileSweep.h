#pragma once
// The uninstall clean-up: removes the client's desktop entries from every
// user's profile.
//
// Profiles are the home folders of the password database (under
// CORALINK_HOME its "passwd" file): users with a uid of 1000 or more, and
// the running user, whose home is a real folder that the user owns. In
// each, the start-up entries of the tray and the clip helper
// ("~/.config/autostart/<name>.desktop") and the desktop entry of the
// shortcut name (the desktop folder of "~/.config/user-dirs.dirs", else
// "~/Desktop") are deleted. There is no Send To folder here.
//
// Nothing is followed through a link: every folder is opened below the one
// before it without following links, and only regular files are deleted,
// so a user cannot redirect what the clean-up (often run as root) deletes.
//
// Threads: one thread.

#include "installer/SweepTool/SweepLog.h"

#include <string>
#include <vector>

// Special folders of a profile, with the shell's numbers for the log.
enum class ProfileFolder { Desktop = 0x0000, SendTo = 0x0009, Startup = 0x0007 };

struct ProfileEntry {
    std::string name;
    unsigned uid = 0;
    std::string home;
};

// The users of a passwd-format text.
std::vector<ProfileEntry> ParsePasswd(const std::string& text);

// The shortcut name of the command line: the arguments joined by one blank
// each, "Coralink" when that is empty.
std::string JoinShortcutName(int argc, char** argv);

void SweepProfiles(const std::string& shortcutName, quillbox::Log& log);
