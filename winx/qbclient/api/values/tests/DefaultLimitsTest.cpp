// The note database's default limits are the service's limit constants.

#include "qbclient/api/values/ServiceLimits.h"
#include "qbclient/store/account/DefaultLimits.h"

#include <gtest/gtest.h>

using quillbox::orbis::ServiceLimits;

TEST(DefaultLimitsTest, EqualTheServiceLimits)
{
    namespace d = defaultlimits;
    using L = ServiceLimits;
    const struct {
        const char* name;
        long long ours;
        long long service;
    } cases[] = {
        {"notebooks", d::kUserNotebookCount, L::LIMIT_USER_NOTEBOOKS_MAX},
        {"notes", d::kUserNoteCount, L::LIMIT_USER_NOTES_MAX},
        {"tags", d::kUserTagCount, L::LIMIT_USER_TAGS_MAX},
        {"saved searches", d::kUserSavedSearches, L::LIMIT_USER_SAVED_SEARCHES_MAX},
        {"tags per note", d::kNoteTagCount, L::LIMIT_NOTE_TAGS_MAX},
        {"resources per note", d::kNoteResourceCount, L::LIMIT_NOTE_RESOURCES_MAX},
        {"workspaces", d::kUserWorkspaceCount, L::LIMIT_USER_WORKSPACES_MAX},
        {"linked notebooks", d::kUserLinkedNotebooks, L::LIMIT_LINKED_NOTEBOOKS_MAX},
        {"linked notebooks, level 30", d::kUserLinkedNotebooksTop, L::LIMIT_LEVEL30_NOTEBOOKS_MAX},
        {"business notebooks", d::kBusinessUserNotebookCount, L::LIMIT_LEVEL30_NOTEBOOKS_MAX},
        {"business workspaces", d::kBusinessUserWorkspaceCount, L::LIMIT_BUSINESS_USER_WORKSPACES_MAX},
        {"mind-map nodes", d::kMindMapNodeCount, L::LIMIT_MIND_MAP_NODES_MAX},
        {"mind-map nodes, level 30", d::kMindMapNodeCountTop, L::LIMIT_LEVEL30_MIND_MAP_NODES_MAX},
        {"material size", d::kMaterialSize, L::LIMIT_MATERIAL_SIZE_MAX},
        {"material size, level 30", d::kMaterialSizeTop, L::LIMIT_LEVEL30_MATERIAL_SIZE_MAX},
        {"note size", d::kNoteSize, L::LIMIT_NOTE_SIZE_MAX},
        {"note size, level 30", d::kNoteSizeTop, L::LIMIT_LEVEL30_NOTE_SIZE_MAX},
        {"resource size", d::kResourceSize, L::LIMIT_RESOURCE_SIZE_MAX},
        {"resource size, level 30", d::kResourceSizeTop, L::LIMIT_LEVEL30_RESOURCE_SIZE_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ours, c.service) << c.name;
}
