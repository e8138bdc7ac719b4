#pragma once
// The mail address parser: splits a line of typed recipients into mail
// addresses with their display names.
//
// The grammar is that of internet mail headers (display names, angle
// brackets, dot-atoms, quoted strings, domain literals, comments and folding
// white space), with fixed relaxations: dots may end a local part or follow
// each other, and characters above U+007F are accepted in display names,
// user names and domains (not in domain literals).
//
// The line is scanned from its last character towards its first, so that a
// comma inside a display name or a quoted string is never taken for an
// address separator. Nothing is unescaped, case-folded or normalised: names
// and parts are taken as they stand in the text (a quoted user name keeps its
// quotes, a domain literal its brackets).
//
// A rule violation raises FormatException and abandons the whole line: no
// partial list is handed back.

#include "platform/String.h"
#include "qbclient/core/text/MailAddress.h"

#include <exception>
#include <vector>

class FormatException : public std::exception {
public:
    enum Kind : int {
        kInvalidCharacter = 1,  // "MailHeaderFieldInvalidCharacter"
        kMalformedHeader = 2,   // "MailHeaderFieldMalformedHeader"
        kInvalidFormat = 3,     // "MailAddressInvalidFormat"
        kInvalidHeaderName = 4, // "InvalidHeaderName"
    };

    explicit FormatException(int kind) : m_kind(kind) {}

    int GetKind() const { return m_kind; }
    // The kind's name; "Default FormatException" for a kind outside the list.
    const char* what() const noexcept override;

private:
    int m_kind;
};

// Parses every address of the line into `addresses` (emptied first), in the
// order they stand in the text, and returns their count. An empty line gives
// none. Throws FormatException (kind 1 or 3) on the first rule violation;
// `addresses` is then empty.
int ParseMailAddresses(const CString& text, std::vector<MailAddressPtr>& addresses);

// Parses the one address that ends at `index` (a position in `text`, moving
// towards the start) and leaves `index` on the comma in front of it, or below
// 0 when the start of the text was passed. Throws FormatException.
MailAddressPtr ParseMailAddress(const CString& text, int& index);

// The recipient line as "user@domain" texts, in order, in `addresses`
// (emptied first); addresses without a user name or a domain are left out. A
// line that does not parse gives no addresses. Returns the count.
int ParseMailAddressList(const CString& line, std::vector<CString>& addresses);
