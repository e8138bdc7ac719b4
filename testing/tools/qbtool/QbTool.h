#pragma once
// The commands of qbtool and what they share.
//
// Every command writes its result to standard output and returns the exit
// status: 0 on success; on failure the error code (the validator's or the
// converter's, at least 1) after printing "error <code>: <message>" lines to
// standard error.

#include <dlfcn.h>
#include <memory>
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

// Ink strokes in text: one stroke per line as "x,y" pairs separated by
// blanks, '#' starting a comment line. False when a pair is malformed or a
// coordinate lies outside [low, high].
struct InkPoint {
    long x;
    long y;
};
bool ParseStrokeLines(const std::string& text, long low, long high, std::vector<std::vector<InkPoint>>& strokes);

// A shared library loaded by path, its entry points bound by name.
class LoadedLibrary {
public:
    bool Open(const std::string& path)
    {
        handle_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
        return handle_ != nullptr;
    }
    template <class Function>
    bool Bind(Function& function, const char* name) const
    {
        function = reinterpret_cast<Function>(dlsym(handle_.get(), name));
        return function != nullptr;
    }

private:
    struct DlClose {
        void operator()(void* handle) const { dlclose(handle); }
    };
    std::unique_ptr<void, DlClose> handle_;
};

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
int KvtRecognise(const std::vector<std::string>& arguments);
// Sends the bytes of FILE as a WM_COPYDATA request of the given kind to the
// running program's listener window and prints the answer.
int ListenerSend(const std::vector<std::string>& arguments);
int MimeParse(const std::vector<std::string>& arguments);
int InkReplay(const std::vector<std::string>& arguments);
int QbexExport(const std::vector<std::string>& arguments);
int QbexImport(const std::vector<std::string>& arguments);
int InkPng(const std::vector<std::string>& arguments);
int CfHtmlPaste(const std::vector<std::string>& arguments);
int PdfText(const std::vector<std::string>& arguments);
// Runs a search query on a note database and prints the sorted uids, one a
// line, or "error CODE KEYWORD" for a syntax error.
int Search(const std::vector<std::string>& arguments);
// Parses a query and prints it written back as text.
int SearchText(const std::vector<std::string>& arguments);
// Opens the database with the index controllers, as the program does, and
// with --wait works the reindex queue off before returning.
int FtsReindex(const std::vector<std::string>& arguments);
int TasReindex(const std::vector<std::string>& arguments);

}  // namespace qbtool
