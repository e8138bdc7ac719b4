#pragma once
// Messages for an attached debugger (standard error while one is attached;
// see platform/System.h).

// Formats with the program's wide printf conventions and sends the text
// when it is not empty; a null or empty format sends nothing.
void DebugPrintf(const char16_t* format, ...);

// Sends the text when it is neither null nor empty.
void DebugOutput(const char16_t* text);
