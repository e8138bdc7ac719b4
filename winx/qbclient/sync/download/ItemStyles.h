#pragma once
// Item styles as the service keeps them in the preferences entry
// "quillbox.item.styles": per item a JSON object with its "guid", its
// "color" ("#rrggbb") and its "style" words. Locally an item keeps
// ITEM_COLOR as 0x00BBGGRR (0xFFFFFFFF: none) and ITEM_STYLE as style bits.
// The writer task stores received styles on the database writer.

#include "qbclient/sync/base/SyncBaseWriter.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <vector>

class CQBBase;
class CTran;

namespace qbsync {

inline constexpr const char* kItemStylesPreference = "quillbox.item.styles";
inline constexpr UINT kNoItemColor = 0xFFFFFFFF;

// The bit of a style word, letter case ignored; false for other words.
bool ItemStyleBitFromName(const CString& word, UINT& bit);
// The word of the first style bit set in `bits`; false (text unchanged)
// when none is.
bool ItemStyleNameFromBits(UINT bits, CString& word);

class CSyncItemStylesWriterTask : public CSyncBaseWriterTask {
public:
    CSyncItemStylesWriterTask(CQBBase* base, void* context, std::vector<std::string> styles);
    bool Execute() override;
    bool WriteItemStyles();
    bool WriteItemStyle(CTran& tran, const std::string& text);

private:
    std::vector<std::string> m_styles;
};

}  // namespace qbsync
