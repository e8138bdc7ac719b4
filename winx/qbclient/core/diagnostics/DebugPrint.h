#pragma once
// One formatted line for an attached debugger, with its control characters
// made visible (see CBuffer::EscapeControlChars: a tab shows as "\t"; one
// final line feed stays a line feed). The attribute values write their dump
// lines with it.

// Formats with the program's wide printf conventions; an empty result sends
// nothing.
void DebugPrint(const char16_t* format, ...);
