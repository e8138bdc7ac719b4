#pragma once
// The numbers by which the programs of the system, and the windows of one
// program, talk to each other: registered window messages, WM_COPYDATA
// command identifiers and private clipboard formats.
//
// Every number is registered by name in every process, never fixed, so that
// all processes of the user's session agree on it. Each variable below is
// read-only for its readers: it is 0 until the registration functions have
// run (InitProgramStatics runs all of them) and keeps what the registration
// gave, 0 when it failed; no result is tested.
//
// The copy-data identifiers come from RegisterClipboardFormatW, not from
// RegisterWindowMessageW: a sender puts the number of the name in the
// dwData of its COPYDATASTRUCT and the receiver compares dwData with these.

#include "platform/Ipc.h"
#include "platform/Types.h"

#include <span>

// ---- Window classes that other processes look for -------------------------

// The class (and title) of the main program's hidden listener window.
inline constexpr const char16_t* kListenerWindowClass = u"CLListenerWindow";

// ---- Registered window messages -------------------------------------------

// The program's own command message between windows, like WM_COMMAND.
extern const UINT& QB_COMMAND;
extern const UINT& QBM_SHOWQUILLBOX;
extern const UINT& QBM_HIDEQUILLBOX;
extern const UINT& QBM_CHECKLISTENER;
// The shell's message name ("TaskbarButtonCreated").
extern const UINT& WM_TASKBARBUTTONCREATED;
extern const UINT& QBM_ASSOCIATEHELPER;
extern const UINT& QBM_SETSTATUSBARTEXT;
extern const UINT& QBM_GETTOPLEVELMENU;
extern const UINT& QBM_UPDATEAPPTITLE;
extern const UINT& QBM_EXECUTETEST;
extern const UINT& QBM_SHARENOTETOTWITTER;
extern const UINT& QBM_SHARENOTETOFACEBOOK;
extern const UINT& QBM_SHARENOTETOLINKEDIN;
extern const UINT& QBM_SHARENOTECOPYURL;
extern const UINT& QBM_STOPSHARINGNOTE;
extern const UINT& QBM_RELOADINSTANCEDATA;
extern const UINT& QBM_RELOADOPTIONS;
extern const UINT& QBM_KEEPALIVE;
extern const UINT& QBM_RELOADACCOUNTS;
extern const UINT& QBM_SETUPDATEDETAILS;
extern const UINT& QBM_SETTITLE;
extern const UINT& QBM_ABORTSETTITLE;
extern const UINT& QBM_REMOVEBUTTON;

// ---- WM_COPYDATA command identifiers --------------------------------------

extern const UINT& QBCD_CREATENOTE;
extern const UINT& QBCD_CREATENOTEANDSHARETOTWITTER;
extern const UINT& QBCD_CREATENOTEANDSHARETOFACEBOOK;
extern const UINT& QBCD_CREATENOTEANDSHARETOLINKEDIN;
extern const UINT& QBCD_CREATENOTEANDSHARECOPYURL;
extern const UINT& QBCD_PROCESSCMDLINE;
extern const UINT& QBCD_REPORTBASECHANGES;
extern const UINT& QBCD_SHOWNOTES;
extern const UINT& QBCD_LISTNOTES;
extern const UINT& QBCD_PRINTNOTES;
extern const UINT& QBCD_EXECQUERY;

// ---- Clipboard and drag-and-drop formats ----------------------------------

extern const CLIPFORMAT& CF_RTF;                   // "Rich Text Format"
extern const CLIPFORMAT& CF_HTML;                  // "HTML Format"
extern const CLIPFORMAT& CF_URL;                   // "UniformResourceLocator" (registered only)
extern const CLIPFORMAT& CF_URLW;                  // "UniformResourceLocatorW" (registered only)
extern const CLIPFORMAT& CF_FILEGROUPDESCRIPTOR;   // "FileGroupDescriptor"
extern const CLIPFORMAT& CF_FILEGROUPDESCRIPTORW;  // "FileGroupDescriptorW"
extern const CLIPFORMAT& CF_FILECONTENTS;          // "FileContents"
extern const CLIPFORMAT& CF_FILENAME;              // "FileName"
extern const CLIPFORMAT& CF_FILENAMEW;             // "FileNameW"
extern const CLIPFORMAT& CF_QBML;                  // "QBML Format"
extern const CLIPFORMAT& CF_QB_NOTES;              // "QB Notes"
extern const CLIPFORMAT& CF_QB_NOTEBOOKS;          // "QB Notebooks"
extern const CLIPFORMAT& CF_QB_STACKS;             // "QB Stacks"
extern const CLIPFORMAT& CF_QB_TAGS;               // "QB Tags"
extern const CLIPFORMAT& CF_QB_SAVED_SEARCHES;     // "QB Saved Searches"
extern const CLIPFORMAT& CF_QB_TRASH;              // "QB Trash"
extern const CLIPFORMAT& CF_QB_REMINDERS;          // "QB Reminders"
extern const CLIPFORMAT& CF_QB_DRAG_CONTEXT;       // "QB Drag Context"
extern const CLIPFORMAT& CF_QB_NOTE_LINKS;         // "QB Note Links"
extern const CLIPFORMAT& CF_QB_TOOLBAR_BUTTONS;    // "QB Toolbar Buttons"
extern const CLIPFORMAT& CF_QB_TOOLBAR_CONTEXT;    // "QB Toolbar Context"
extern const CLIPFORMAT& CF_QB_TASK_TODOLIST;      // "QB Task Todolist" (registered only)
extern const CLIPFORMAT& CF_QB_MATERIALS;          // "QB Materials"
extern const CLIPFORMAT& CF_QB_MINDMAP_CONTENTS;   // "QB MindMap Contents"

// ---- Registration ----------------------------------------------------------
//
// Four independent groups, each registered in its table order; none needs
// any other part of the program. Another program of the system registers
// the groups it uses (the tray program, for one, needs only the copy-data
// identifiers).

// The 24 clipboard and drag-and-drop formats.
void RegisterClipboardFormats();
// The 11 WM_COPYDATA command identifiers.
void RegisterCopyDataIds();
// The eighteen messages from "QBM_SHOWQUILLBOX" to "QBM_RELOADACCOUNTS"
// ("TaskbarButtonCreated" fourth).
void RegisterProgramMessages();
// "QB_COMMAND", "QBM_SETUPDATEDETAILS", "QBM_ABORTSETTITLE", "QBM_SETTITLE"
// and "QBM_REMOVEBUTTON".
void RegisterOwnedMessages();

// All four groups.
void RegisterIpcVocabulary();

// A registered name and the variable that holds its number.
struct IpcName {
    const char16_t* name;
    const UINT* number;
};
struct ClipboardFormatName {
    const char16_t* name;
    const CLIPFORMAT* format;
};

// The tables, in registration order.
std::span<const IpcName> ProgramMessageNames();
std::span<const IpcName> OwnedMessageNames();
std::span<const IpcName> CopyDataIdNames();
std::span<const ClipboardFormatName> ClipboardFormatNames();
