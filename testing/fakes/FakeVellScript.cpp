// A stand-in for the outside handwriting text engine libVellScript.so, for
// the recognition library's tests. It accepts any non-empty lexicon and,
// with an ordinary lexicon, takes ink and finds no words. Two lexicons make
// it answer (the full build only):
//   "canned" followed by sessions of blocks: each engine session answers
//   the next listed session's blocks as they stand;
//     session
//     block <confidence> <x1> <y1> <x2> <y2> <x3> <y3> <x4> <y4>
//     alt <weight> <text> <stroke numbers, comma-separated, or ->
//     characters <count> [<stroke numbers> ...]    (optional, first reading)
//     alternatives <count>                          (optional, reported count)
//   with a line "cycle", the listed sessions start over once all were used;
//   "oracle" followed by "<signature> <x> <y> <word> <character> <text>"
//   lines: every stroke fed is known by its signature (OracleSignature.h)
//   and its first point on the page, with the serial number of its word and
//   the index of its character in the word; the session's origin is the
//   one most strokes agree on, and each word of the session becomes one
//   block with the true text, its strokes and a baseline box from their
//   points.
// Three builds, each in its own folder:
//   full        all 17 entry points;
//   minimal     without the two optional ones (FAKE_WITHOUT_OPTIONAL);
//   no-context  whose recognizer context cannot be made (FAKE_NO_CONTEXT).

#include "winx/qbink/include/VellScriptApi.h"

#include "testing/fakes/OracleSignature.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The one recognizer context this engine hands out.
int context = 0;

struct Reading {
    int32_t weight = 0;
    std::u16string text;
    std::vector<int32_t> strokes;
};

struct Block {
    int32_t confidence = 0;
    PSO_BASEPOINT corners[4] = {};
    std::vector<Reading> readings;
    int32_t reportedReadings = -1;  // -1: the number listed
    int32_t characters = 1;
    std::vector<std::vector<int32_t>> characterStrokes;
};

struct OracleEntry {
    int32_t x;
    int32_t y;
    int32_t word;
    int32_t character;
    std::string text;
};

enum class Mode { Silent, Canned, Oracle };

Mode mode = Mode::Silent;
std::vector<std::vector<Block>> cannedSessions;
size_t nextCanned = 0;
bool cycle = false;
std::multimap<uint64_t, OracleEntry> oracle;
std::vector<std::vector<PSO_POINT>> ink;  // the strokes of the current session
std::vector<Block> answer;

std::vector<int32_t> Numbers(const std::string& list)
{
    std::vector<int32_t> numbers;
    if (list == "-")
        return numbers;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        numbers.push_back(std::stoi(item));
    return numbers;
}

[[maybe_unused]] void ReadLexicon(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    mode = line == "canned" ? Mode::Canned : line == "oracle" ? Mode::Oracle : Mode::Silent;
    cannedSessions.clear();
    nextCanned = 0;
    cycle = false;
    oracle.clear();
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (mode == Mode::Oracle && !key.empty()) {
            OracleEntry entry;
            fields >> entry.x >> entry.y >> entry.word >> entry.character >> entry.text;
            oracle.emplace(std::stoull(key, nullptr, 16), entry);
        } else if (key == "cycle") {
            cycle = true;
        } else if (key == "session") {
            cannedSessions.emplace_back();
        } else if (key == "block" && !cannedSessions.empty()) {
            Block block;
            fields >> block.confidence;
            for (PSO_BASEPOINT& corner : block.corners)
                fields >> corner.x >> corner.y;
            cannedSessions.back().push_back(block);
        } else if (key == "alt" && !cannedSessions.empty() && !cannedSessions.back().empty()) {
            Reading reading;
            std::string word, strokes;
            fields >> reading.weight >> word >> strokes;
            reading.text.assign(word.begin(), word.end());
            reading.strokes = Numbers(strokes);
            cannedSessions.back().back().readings.push_back(reading);
        } else if (key == "characters" && !cannedSessions.empty() && !cannedSessions.back().empty()) {
            Block& block = cannedSessions.back().back();
            fields >> block.characters;
            for (std::string strokes; fields >> strokes;)
                block.characterStrokes.push_back(Numbers(strokes));
        } else if (key == "alternatives" && !cannedSessions.empty() && !cannedSessions.back().empty()) {
            fields >> cannedSessions.back().back().reportedReadings;
        }
    }
}

// Each word of the session's strokes. The engine sees points relative to
// an origin of its caller's choosing (two engine units per ink unit); every
// known stroke of the same form proposes an origin, the one most strokes
// agree on wins, and it tells which of the alike strokes each one is.
void AnswerFromOracle()
{
    using Origin = std::pair<int64_t, int64_t>;
    std::vector<std::pair<decltype(oracle)::iterator, decltype(oracle)::iterator>> known(ink.size());
    std::map<Origin, int32_t> votes;
    for (size_t s = 0; s < ink.size(); ++s) {
        std::vector<int32_t> xs, ys;
        for (const PSO_POINT& point : ink[s])
            xs.push_back(point.x), ys.push_back(point.y);
        known[s] = oracle.equal_range(coralink::testing::OracleSignature(xs, ys));
        for (auto it = known[s].first; it != known[s].second; ++it)
            ++votes[Origin{it->second.x - ink[s][0].x / 2, it->second.y - ink[s][0].y / 2}];
    }
    if (votes.empty())
        return;
    const Origin origin =
        std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    std::map<int32_t, Block> words;
    for (size_t s = 0; s < ink.size(); ++s) {
        const OracleEntry* chosen = nullptr;
        for (auto it = known[s].first; it != known[s].second && !chosen; ++it)
            if (Origin{it->second.x - ink[s][0].x / 2, it->second.y - ink[s][0].y / 2} == origin)
                chosen = &it->second;
        if (!chosen)
            continue;
        Block& block = words[chosen->word];
        if (block.readings.empty()) {
            block.confidence = 90;
            block.readings.push_back(Reading{90, std::u16string(chosen->text.begin(), chosen->text.end()), {}});
            block.corners[0] = block.corners[1] = block.corners[2] = block.corners[3] =
                PSO_BASEPOINT{int16_t(ink[s][0].x), int16_t(ink[s][0].y)};
        }
        block.readings[0].strokes.push_back(int32_t(s));
        for (const PSO_POINT& point : ink[s]) {
            const int16_t x = int16_t(point.x), y = int16_t(point.y);
            block.corners[0].x = block.corners[1].x = std::min(block.corners[0].x, x);
            block.corners[2].x = block.corners[3].x = std::max(block.corners[2].x, x);
            block.corners[0].y = block.corners[2].y = std::min(block.corners[0].y, y);
            block.corners[1].y = block.corners[3].y = std::max(block.corners[1].y, y);
        }
    }
    for (auto& [word, block] : words)
        answer.push_back(block);
}

const Block* BlockAt(int32_t block)
{
    return block >= 0 && size_t(block) < answer.size() ? &answer[size_t(block)] : nullptr;
}

constexpr char kInfo[] = "VellScript test engine 1.0";

bool Known(PSO_HANDLE handle)
{
    return handle == reinterpret_cast<PSO_HANDLE>(&context);
}

}  // namespace

extern "C" {

int32_t PSO_GetRecognizerInfo(int32_t kind, char* buffer)
{
    if (kind != 2 || !buffer)
        return 1;
    std::memcpy(buffer, kInfo, sizeof kInfo);
    return 0;
}

PSO_HANDLE PSO_CreateRecognitionContext(void)
{
#ifdef FAKE_NO_CONTEXT
    return 0;
#else
    return reinterpret_cast<PSO_HANDLE>(&context);
#endif
}

int32_t PSO_DeleteRecognitionContext(PSO_HANDLE handle)
{
    return Known(handle) ? 0 : 1;
}

int32_t PSO_StartRecognitionSession(PSO_HANDLE handle, const PSO_SESSION_PARAMETERS* parameters)
{
    if (!Known(handle) || !parameters)
        return 1;
    ink.clear();
    answer.clear();
    if (mode == Mode::Canned && cycle && nextCanned == cannedSessions.size())
        nextCanned = 0;
    if (mode == Mode::Canned && nextCanned < cannedSessions.size())
        answer = cannedSessions[nextCanned++];
    return 0;
}

int32_t PSO_EndRecognitionSession(PSO_HANDLE handle)
{
    return Known(handle) ? 0 : 1;
}

int32_t PSO_AddInkToRecSession(PSO_HANDLE handle, const PSO_POINT* points, int32_t count, int32_t, int32_t, int32_t)
{
    if (!Known(handle))
        return 1;
    if (!points) {  // the end of the ink
        if (mode == Mode::Oracle)
            AnswerFromOracle();
        return 0;
    }
    std::vector<PSO_POINT> stroke;
    for (int32_t i = 0; i < count && points[i].y != 0xFFFF; ++i)
        stroke.push_back(points[i]);
    ink.push_back(stroke);
    return 0;
}

int32_t PSO_GetNumAnswerBlocks(PSO_HANDLE)
{
    return int32_t(answer.size());
}

int32_t PSO_GetNumWordsInAnswerBlock(PSO_HANDLE, int32_t block)
{
    const Block* found = BlockAt(block);
    return !found ? 0 : found->reportedReadings >= 0 ? found->reportedReadings : int32_t(found->readings.size());
}

int32_t PSO_GetWordFromAnswerBlock(PSO_HANDLE, int32_t, int32_t, char*, int32_t*, int32_t*, int32_t*, int32_t)
{
    return 1;
}

// Writes the reading as it stands: a text of 80 units or more arrives
// without its terminator, as an engine's buffer overrun would.
int32_t PSO_GetWordFromAnswerBlockW(PSO_HANDLE, int32_t block, int32_t alternative, uint16_t* text, int32_t* weight,
                                    int32_t* strokes, int32_t* strokeCount, int32_t capacity)
{
    const Block* found = BlockAt(block);
    if (!found || alternative < 0 || size_t(alternative) >= found->readings.size())
        return 1;
    const Reading& reading = found->readings[size_t(alternative)];
    const size_t length = std::min<size_t>(reading.text.size(), PSO_WORD_CAPACITY);
    std::copy(reading.text.begin(), reading.text.begin() + long(length), text);
    if (length < PSO_WORD_CAPACITY)
        text[length] = 0;
    *weight = reading.weight;
    const int32_t count = std::min<int32_t>(int32_t(reading.strokes.size()), capacity);
    std::copy(reading.strokes.begin(), reading.strokes.begin() + count, strokes);
    *strokeCount = int32_t(reading.strokes.size());
    return 0;
}

int32_t PSO_SetExtraSessionParameters(PSO_HANDLE handle, int32_t, intptr_t)
{
    return Known(handle) ? 0 : 1;
}

int32_t PSO_GetAnswerConfidence(PSO_HANDLE, int32_t block, int32_t* confidence)
{
    const Block* found = BlockAt(block);
    if (!found)
        return 1;
    *confidence = found->confidence;
    return 0;
}

int32_t PSO_GetRecWordBaseline(PSO_HANDLE, int32_t block, int32_t, PSO_BASEPOINT* first, PSO_BASEPOINT* second,
                               PSO_BASEPOINT* third, PSO_BASEPOINT* fourth)
{
    const Block* found = BlockAt(block);
    if (!found)
        return 1;
    *first = found->corners[0];
    *second = found->corners[1];
    *third = found->corners[2];
    *fourth = found->corners[3];
    return 0;
}

// Request 1: the character count; 2: the stroke count of character index;
// 3: its stroke numbers.
int32_t PSO_GetExtraAnswerData(PSO_HANDLE, int32_t block, int32_t, int32_t request, int32_t index, void* buffer)
{
    const Block* found = BlockAt(block);
    if (!found)
        return -1;
    auto* out = static_cast<int32_t*>(buffer);
    const bool known = index >= 0 && size_t(index) < found->characterStrokes.size();
    switch (request) {
    case 1: *out = found->characters; return 0;
    case 2: *out = known ? int32_t(found->characterStrokes[size_t(index)].size()) : 0; return 0;
    case 3:
        if (!known)
            return -1;
        std::copy(found->characterStrokes[size_t(index)].begin(), found->characterStrokes[size_t(index)].end(), out);
        return 0;
    default: return -1;
    }
}

int32_t PSO_GetAnswerLineInfo(PSO_HANDLE, int32_t, void*)
{
    return 1;
}

#ifndef FAKE_WITHOUT_OPTIONAL
int32_t PSO_GetAnsBlockLowLevelInfo(PSO_HANDLE, int32_t, void*)
{
    return 1;
}

int32_t PSO_AddLexGeneratorToRecContext(PSO_HANDLE handle, const void* data, int32_t size)
{
    if (!Known(handle) || !data || size <= 0)
        return 1;
    ReadLexicon(std::string(static_cast<const char*>(data), size_t(size)));
    return 0;
}
#endif

}  // extern "C"
