#pragma once
// The English texts of the defined message boxes, by key: what a dialog
// service that shows real windows puts in them. A box's heading and text
// may hold placeholders written as elements ("<FileName/>"), filled from
// the request's named values (ExpandMessageBoxText). Links are left out.

#include "platform/String.h"

#include <utility>
#include <vector>

struct MessageBoxButtonText {
    const char16_t* id;     // what ShowMessageBox answers ("Update")
    const char16_t* label;  // with its access key ("_Update Coralink")
};

struct MessageBoxText {
    const char16_t* key;
    const char16_t* heading;  // the bold first line; may be empty
    const char16_t* text;
    std::vector<MessageBoxButtonText> buttons;
};

// The box of that key; null for a key without stored texts.
const MessageBoxText* FindMessageBoxText(const CString& key);

// `text` with each "<Name/>" replaced by the value of that name; a
// placeholder without a value is left as it is.
CString ExpandMessageBoxText(const CString& text, const std::vector<std::pair<CString, CString>>& values);
