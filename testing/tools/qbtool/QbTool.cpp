#include "QbTool.h"

#include "platform/File.h"
#include "platform/String.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace qbtool {

namespace {

// Larger inputs are refused rather than read without bound.
constexpr size_t kMaxInputBytes = 256u * 1024 * 1024;

constexpr char kUsage[] =
    "usage: qbtool validate FILE|-\n"
    "       qbtool qbml2html FILE|- [--fragment]\n"
    "       qbtool html2qbml FILE|- [--base URL]\n"
    "       qbtool note-put DB FILE [--resource FILE[:MIME]]... [--store inline|row|file] [--options N]\n"
    "       qbtool note-get DB UID [--resource N]\n"
    "       qbtool note-info DB UID\n"
    "       qbtool ink-import dhw|top|pen FILE|-\n"
    "       qbtool ink-dump FILE|-\n"
    "       qbtool ink-wrap [FILE|-]\n"
    "       qbtool ink-unwrap [FILE|-]\n"
    "       qbtool shape FLAGS FILE|- [--align] [--tables] [--library PATH]\n"
    "       qbtool kvt FOLDER FLAGS FILE|-\n"
    "       qbtool listener-send KIND FILE|-\n"
    "       qbtool mime-parse FILE|-\n"
    "       qbtool ink-replay HINT FILE|-\n"
    "       qbtool qbex-export DB --all|UID...\n"
    "       qbtool qbex-import DB FILE [--notebook NAME]\n"
    "       qbtool ink-png FILE|- WIDTH DIR\n"
    "       qbtool cfhtml-paste FILE|-\n"
    "       qbtool pdf-text FILE|-\n"
    "       qbtool search DB QUERY [--notebook UID|--stack NAME|--trash|--scope 1|2] [--flags N]\n"
    "       qbtool search-text DB QUERY\n"
    "       qbtool fts-reindex DB [--wait]\n"
    "       qbtool tas-reindex DB [--wait]\n";

bool ReadStandardInput(std::string& text)
{
    std::string input;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (input.size() + static_cast<size_t>(got) > kMaxInputBytes) {
            return false;
        }
        input.append(chunk, static_cast<size_t>(got));
    }
    text = std::move(input);
    return true;
}

}  // namespace

bool ReadInput(std::string_view path, std::string& text)
{
    const bool ok = path == "-" ? ReadStandardInput(text)
                                : winx::ReadWholeFile(winx::FromNativePath(path), text, kMaxInputBytes);
    if (!ok) {
        std::cerr << "qbtool: cannot read " << (path == "-" ? std::string_view("standard input") : path) << "\n";
    }
    return ok;
}

bool WriteOutput(std::string_view bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        std::cerr << "qbtool: cannot write the output\n";
        return false;
    }
    return true;
}

int Fail(int code, std::string_view message)
{
    std::cerr << "error " << code << ": " << message << "\n";
    return code;
}

bool ParseStrokeLines(const std::string& text, long low, long high, std::vector<std::vector<InkPoint>>& strokes)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream pairs(line);
        std::vector<InkPoint> stroke;
        std::string pair;
        while (pairs >> pair) {
            long x = 0, y = 0;
            char tail = 0;
            if (std::sscanf(pair.c_str(), "%ld,%ld%c", &x, &y, &tail) != 2 || x < low || x > high || y < low ||
                y > high)
                return false;
            stroke.push_back(InkPoint{x, y});
        }
        if (!stroke.empty())
            strokes.push_back(std::move(stroke));
    }
    return true;
}

}  // namespace qbtool

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << qbtool::kUsage;
        return qbtool::kUsageError;
    }
    const std::string_view command = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (command == "pdf-text") {
        return qbtool::PdfText(arguments);
    }
    if (command == "cfhtml-paste") {
        return qbtool::CfHtmlPaste(arguments);
    }
    if (command == "validate") {
        return qbtool::Validate(arguments);
    }
    if (command == "qbml2html") {
        return qbtool::Qbml2Html(arguments);
    }
    if (command == "html2qbml") {
        return qbtool::Html2Qbml(arguments);
    }
    if (command == "note-put") {
        return qbtool::NotePut(arguments);
    }
    if (command == "note-get") {
        return qbtool::NoteGet(arguments);
    }
    if (command == "note-info") {
        return qbtool::NoteInfo(arguments);
    }
    if (command == "ink-import") {
        return qbtool::InkImport(arguments);
    }
    if (command == "ink-dump") {
        return qbtool::InkDump(arguments);
    }
    if (command == "ink-wrap") {
        return qbtool::InkWrap(arguments);
    }
    if (command == "ink-unwrap") {
        return qbtool::InkUnwrap(arguments);
    }
    if (command == "shape") {
        return qbtool::Shape(arguments);
    }
    if (command == "kvt") {
        return qbtool::KvtRecognise(arguments);
    }
    if (command == "listener-send") {
        return qbtool::ListenerSend(arguments);
    }
    if (command == "mime-parse") {
        return qbtool::MimeParse(arguments);
    }
    if (command == "ink-replay") {
        return qbtool::InkReplay(arguments);
    }
    if (command == "qbex-export") {
        return qbtool::QbexExport(arguments);
    }
    if (command == "qbex-import") {
        return qbtool::QbexImport(arguments);
    }
    if (command == "ink-png") {
        return qbtool::InkPng(arguments);
    }
    if (command == "search") {
        return qbtool::Search(arguments);
    }
    if (command == "search-text") {
        return qbtool::SearchText(arguments);
    }
    if (command == "fts-reindex") {
        return qbtool::FtsReindex(arguments);
    }
    if (command == "tas-reindex") {
        return qbtool::TasReindex(arguments);
    }
    std::cerr << qbtool::kUsage;
    return qbtool::kUsageError;
}
