#pragma once
// The service's default limits, used where an account has no stored limit
// of its own. Pairs hold the value for the top service level (30) and the
// value for every other level. They must equal the service API's limit
// constants (a test of the API library compares them).

#include "platform/Types.h"

namespace defaultlimits {

inline constexpr UINT kUserNotebookCount = 250;
inline constexpr UINT kUserNoteCount = 100000;
inline constexpr UINT kUserTagCount = 100000;
inline constexpr UINT kUserSavedSearches = 100;
inline constexpr UINT kNoteTagCount = 100;
inline constexpr UINT kNoteResourceCount = 1000;
inline constexpr UINT kUserWorkspaceCount = 0;
inline constexpr UINT kUserLinkedNotebooksTop = 1000;
inline constexpr UINT kUserLinkedNotebooks = 100;
inline constexpr UINT kBusinessUserNotebookCount = 1000;
inline constexpr UINT kBusinessUserWorkspaceCount = 10000;
inline constexpr UINT kMindMapNodeCountTop = 2147483647;
inline constexpr UINT kMindMapNodeCount = 20;
inline constexpr UINT kMaterialSizeTop = 314572800;
inline constexpr UINT kMaterialSize = 26214400;
inline constexpr UINT kNoteSizeTop = 524288000;
inline constexpr UINT kNoteSize = 26214400;
inline constexpr UINT kResourceSizeTop = 314572800;
inline constexpr UINT kResourceSize = 26214400;

}  // namespace defaultlimits
