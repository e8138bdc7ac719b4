#pragma once
// The loaded-item forms of the note database's typed accessors: each reads
// or writes one value of a CItem that the caller holds in a transaction,
// takes no lock, and gives the empty result (0, false, "") for a null item
// or a missing value. A value shorter than its type reads as 0.
//
// The attribute's flags are index × 65536 + type (Item.h TypedAttrAfl).

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CAttr;
class CItem;

// ---- reads ----
bool GetItemBoolAttr(const CItem* item, UINT aid, UINT index = 0);
UINT GetItemUIntAttr(const CItem* item, UINT aid, UINT index = 0);
LONGLONG GetItemLongAttr(const CItem* item, UINT aid, UINT index = 0);
// The first 8 bytes of a LONG value; 0 for a shorter one.
LONGLONG GetAttrLongValue(CAttr* value);
double GetItemDoubleAttr(const CItem* item, UINT aid, UINT index = 0);
// True when present; a short value gives the null GUID.
bool GetItemGuidAttr(const CItem* item, UINT aid, GUID& guid, UINT index = 0);
CString GetItemTextAttr(const CItem* item, UINT aid, UINT index = 0);
// The text read as a number in the C locale; 0 for an empty text or no number.
double GetItemTextAttrAsDouble(const CItem* item, UINT aid, UINT index = 0);

// ---- writes (each marks the item changed; false for no item) ----
// Stored as UINT 0 or 1.
bool SetItemBoolAttr(CItem* item, UINT aid, bool value, UINT index = 0);
bool SetItemUIntAttr(CItem* item, UINT aid, UINT value, UINT index = 0);
bool SetItemLongAttr(CItem* item, UINT aid, LONGLONG value, UINT index = 0);
bool SetItemDateAttr(CItem* item, UINT aid, double value, UINT index = 0);
// A null text is stored as "".
bool SetItemTextAttr(CItem* item, UINT aid, const char16_t* text, UINT index = 0);
bool SetItemTextAttrA(CItem* item, UINT aid, const char* text, UINT index = 0);

// ---- links (multiplicity bits ignored on both sides) ----
// The item holds the member link (listId, 0xA0) to the list item.
bool ItemIsInList(const CItem* item, UINT listUid, UINT listId);
// Appends the link's uids; true when the vector is not empty afterwards.
bool GetItemLinkAttr(const CItem* item, UINT aid, UINT afl, std::vector<UINT>& uids);
// The first (lowest) uid of the link; 0 when none.
UINT GetFirstItemLink(const CItem* item, UINT aid, UINT afl);
UINT GetItemLinkCount(const CItem* item, UINT aid, UINT afl);

// A coordinate as stored: "%.14lf" in the C locale.
CString FormatGeoCoordinate(double value);

// A text read as a number in the C locale ("%lf"); 0 when it is empty or
// does not start with a number.
double ParseDouble(const CString& text);
