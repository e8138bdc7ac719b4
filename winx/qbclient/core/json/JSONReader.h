#pragma once
// CJSONReader: turns JSON text into a value tree (JSONValue.h).
//
// It reads UTF-16 characters from any IJSONStream, so one reader serves text
// in a CString, UTF-8 in a std::string, encoded bytes in a CBuffer and whole
// files. Callers build a reader on their stack for each parse, own the tree
// it returns and, on failure, log the name of its error code
// (JSONErrorName).
//
// Lenient in a few fixed ways: a comma before a closing bracket, raw control
// characters inside strings, leading zeros in numbers, and text after the
// value, which is never looked at. Strict in others: no comments, no single
// quotes, no unquoted keys. A NUL character ends the input.
//
// Numbers are read in the C locale whatever the process's locale; a
// magnitude beyond the double range becomes an infinity or zero. Nesting
// deeper than kMaxDepth containers fails with JSON_SYNTAX_ERROR, so that
// hostile input cannot exhaust the stack.

#include "qbclient/core/json/JSONValue.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <string>
#include <vector>

class CBuffer;
class IJSONStream;

// Error codes; JSONErrorName gives their names.
enum : int {
    JSON_NO_ERROR = 0,                // "NO_ERROR"
    JSON_CANT_OPEN_FILE = 1,          // "CANT_OPEN_FILE": ParseFile could not open the file
    JSON_BAD_ESCAPE_SEQUENCE = 2,     // "BAD_ESCAPE_SEQUENCE": a backslash starts no escape
    JSON_UNTERMINATED_STRING = 3,     // "UNTERMINATED_STRING": the input ends inside a string
    JSON_INVALID_HEX_NUMBER = 4,      // "INVALID_HEX_NUMBER": a non-hex digit after \u
    JSON_INVALID_NUMBER = 5,          // "INVALID_NUMBER": a number lacks digits
    JSON_MISSING_PAIR_NAME = 6,       // "MISSING_PAIR_NAME": a member does not start with a string
    JSON_MISSING_PAIR_SEPARATOR = 7,  // "MISSING_PAIR_SEPARATOR": a member name without ":"
    JSON_SYNTAX_ERROR = 8,            // "SYNTAX_ERROR": anything else that is not JSON
};

// The name of an error code; any other code as a decimal number.
CString JSONErrorName(int code);

class CJSONReader {
public:
    static constexpr int kMaxDepth = 512;

    CJSONReader() = default;
    CJSONReader(const CJSONReader&) = delete;
    CJSONReader& operator=(const CJSONReader&) = delete;

    // One value of any kind, scalars included; null on failure. The text of
    // a CString is read as it is (a copy is byte-swapped when it starts with
    // U+FFFE); a CBuffer's encoding is found as CJSONBufferStream finds it,
    // which byte-swaps UTF-16BE in place.
    std::unique_ptr<CJSONValue> ParseString(const CString& text);
    std::unique_ptr<CJSONValue> ParseStdString(const std::string& utf8);
    std::unique_ptr<CJSONValue> ParseBuffer(CBuffer& buffer);
    // An existing file; JSON_CANT_OPEN_FILE when it cannot be opened.
    std::unique_ptr<CJSONValue> ParseFile(const CString& path);

    // The same, for one kind of value. A valid value of another kind gives
    // null with the error code left as it is (JSON_NO_ERROR).
    std::unique_ptr<CJSONObject> ParseObject(const CString& text);
    std::unique_ptr<CJSONArray> ParseArray(const CString& text);
    std::unique_ptr<CJSONObject> ParseObjectUtf8(const std::string& utf8);
    std::unique_ptr<CJSONArray> ParseArrayUtf8(const std::string& utf8);
    std::unique_ptr<CJSONObject> ParseObjectBuffer(CBuffer& buffer);
    std::unique_ptr<CJSONObject> ParseObjectFile(const CString& path);

    // The outcome of the last parse, readable until the next one: the error
    // code, and where it was found as an offset in UTF-16 characters (after
    // any byte-order mark): the first character of a token that does not
    // fit where it stands, or the character that broke a token (a bad
    // escape, a digit missing); at the end of the input, the input's length.
    int GetError() const { return m_error; }
    int GetErrorPosition() const { return m_errorPosition; }
    // The text of the last token read.
    const CString& GetTokenText() const { return m_tokenText; }

private:
    enum class Token { None, End, ObjectBegin, ObjectEnd, ArrayBegin, ArrayEnd, String, Number, True, False, Null, Colon, Comma };

    void Reset(IJSONStream* stream);
    std::unique_ptr<CJSONValue> Parse(IJSONStream& stream);
    std::unique_ptr<CJSONValue> ParseValue(bool haveToken);
    std::unique_ptr<CJSONValue> ParseObjectMembers();
    std::unique_ptr<CJSONValue> ParseArrayElements();
    bool NextToken();
    bool ReadString();
    bool ReadNumber(char16_t first);
    bool ReadDigits(char16_t& ch);
    bool ReadWord(const char16_t* rest, Token token);
    char16_t GetChar();
    // Takes the longest run of units that `keep` accepts straight from the
    // read block (none while a unit is pushed back), appending them to the
    // token text when `append`: GetChar for each of them, without the call.
    template <class Keep>
    void TakeRun(Keep keep, bool append);
    void PushBack(char16_t ch);
    // Sets the code unless one is already set: the first cause is the one
    // that counts. A fault inside a token is placed at the character last
    // read, a token that does not fit where it stands at its first character.
    void SetError(int code, int position);
    void SetError(int code);
    void SetTokenError(int code);

    static constexpr UINT kReadBlock = 255;

    IJSONStream* m_stream = nullptr;
    Token m_token = Token::None;
    CString m_tokenText;
    int m_error = JSON_NO_ERROR;
    int m_errorPosition = 0;
    int m_depth = 0;
    // Room for one more unit than a block: a surrogate pair may end it.
    char16_t m_block[kReadBlock + 1] = {};
    UINT m_blockCount = 0;
    UINT m_blockPosition = 0;
    std::vector<char16_t> m_pushedBack;
    // The members and elements of the containers being read, innermost
    // last: a container takes its own at its end in one piece, sized once.
    CJSONObject::Members m_openMembers;
    CJSONArray::Elements m_openElements;
    // Characters taken from the input so far, and the offset of the last
    // character GetChar returned.
    int m_consumed = 0;
    int m_lastOffset = 0;
    int m_tokenStart = 0;
};
