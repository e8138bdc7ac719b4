#pragma once
// The commands of qbtool and what they share.
//
// Every command writes its result to standard output and returns the exit
// status: 0 on success; on failure the error code (the validator's or the
// converter's, at least 1) after printing "error <code>: <message>" lines to
// standard error.

#include <string>
#include <string_view>
#include <vector>

namespace qbtool {

// Exit statuses of problems with the command line or its input.
inline constexpr int kUsageError = 64;
inline constexpr int kInputError = 66;
inline constexpr int kOutputError = 74;

// Reads a whole regular file, or standard input for "-". False after
// printing why.
bool ReadInput(std::string_view path, std::string& text);
// Writes bytes to standard output; false after printing why.
bool WriteOutput(std::string_view bytes);
// Prints "error <code>: <message>" to standard error and returns the code.
int Fail(int code, std::string_view message);

int Validate(const std::vector<std::string>& arguments);
int Qbml2Html(const std::vector<std::string>& arguments);
int Html2Qbml(const std::vector<std::string>& arguments);
int NotePut(const std::vector<std::string>& arguments);
int NoteGet(const std::vector<std::string>& arguments);
int NoteInfo(const std::vector<std::string>& arguments);
int InkImport(const std::vector<std::string>& arguments);
int InkDump(const std::vector<std::string>& arguments);
int InkWrap(const std::vector<std::string>& arguments);
int InkUnwrap(const std::vector<std::string>& arguments);
int Shape(const std::vector<std::string>& arguments);
// Sends the bytes of FILE as a WM_COPYDATA request of the given kind to the
// running program's listener window and prints the answer.
int ListenerSend(const std::vector<std::string>& arguments);
int MimeParse(const std::vector<std::string>& arguments);
int QbexExport(const std::vector<std::string>& arguments);
int QbexImport(const std::vector<std::string>& arguments);

}  // namespace qbtool
