// The stored texts of the defined message boxes and their placeholders.

#include "qbclient/app/base/program/MessageBoxTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxTextsTest, BoxesAreFoundByKeyAndTheirPlaceholdersFilled)
{
    const MessageBoxText* box = FindMessageBoxText(u"ProgressReportConfirmCancelProcess");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ExpandMessageBoxText(box->text, {{u"Process", u"Synchronizing notes..."}}),
              CString(u"Are you sure you want to cancel the process \"Synchronizing notes...\"?"));
    ASSERT_EQ(box->buttons.size(), 2u);
    EXPECT_EQ(CString(box->buttons[1].id), CString(u"No"));

    const MessageBoxText* limit = FindMessageBoxText(u"SyncFailedDueToTagsLimitReached");
    ASSERT_NE(limit, nullptr);
    // Values fill every placeholder of their name; others stay.
    EXPECT_EQ(ExpandMessageBoxText(u"<A/> and <A/>, <B/>", {{u"A", u"1"}}), CString(u"1 and 1, <B/>"));
    EXPECT_EQ(FindMessageBoxText(u"NoSuchBox"), nullptr);
}

}  // namespace
