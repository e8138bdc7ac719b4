#include "qbclient/app/base/options/CloudConfigInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

class CRecordingListener : public ICloudConfigChangedNotification {
public:
    void OnCloudConfigChanged(const CCloudConfigChanges& changes) override { calls.push_back(changes.GetAll()); }
    std::vector<std::map<CString, CString>> calls;
};

using Changes = std::map<CString, CString>;

}  // namespace

TEST(CloudConfigInfoTest, TheSameDocumentTwiceNotifiesOnce)
{
    CCloudConfigInfo info;
    CRecordingListener listener;
    ASSERT_TRUE(info.AddListener(&listener));
    const CString document = u"{\"rteHideRepairMenu\": \"TRUE\", \"summaryConfig\": \"{\\\"on\\\":1}\"}";

    info.SetCloudConfig(document);
    info.SetCloudConfig(document);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0], (Changes{{u"rteHideRepairMenu", u"true"}, {u"summaryConfig", u"{\"on\":1}"}}));
    EXPECT_TRUE(info.IsRepairMenuHidden());
    EXPECT_EQ(info.GetValue(u"summaryConfig"), CString(u"{\"on\":1}"));
    // The changes of the last refresh: none.
    EXPECT_TRUE(info.GetChanges().IsEmpty());
}

TEST(CloudConfigInfoTest, MissingAndNonStringMembersReadAsEmpty)
{
    CCloudConfigInfo info;
    info.LoadLocalConfig({true, false, 0});
    CRecordingListener listener;
    info.AddListener(&listener);

    // The JSON literal true is not the text "true"; the seeded limit "0" is
    // unchanged; the seeded repair-menu switch goes off.
    info.SetCloudConfig(u"{\"rteShowYdocAlert\": true, \"smartTagAutoRequestMaxCount\": \"0\", \"x\": \"y\"}");
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0], (Changes{{u"rteHideRepairMenu", u"false"}}));
    EXPECT_FALSE(info.IsYdocAlertShown());

    // A document without the limit reports it with the empty text.
    info.SetCloudConfig(u"{\"voiceMemoFileConvertDurationBoxShow\": \"true\"}");
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[1],
              (Changes{{u"smartTagAutoRequestMaxCount", u""}, {u"voiceMemoFileConvertDurationBoxShow", u"true"}}));
}

TEST(CloudConfigInfoTest, ADocumentThatIsNoObjectChangesNothing)
{
    CCloudConfigInfo info;
    info.LoadLocalConfig({false, true, 5});
    CRecordingListener listener;
    info.AddListener(&listener);
    for (const char16_t* text : {u"[\"rteHideRepairMenu\"]", u"{\"rteHideRepairMenu\": \"true\"", u"", u"null"})
        info.SetCloudConfig(text);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_TRUE(info.IsYdocAlertShown());
    EXPECT_EQ(info.GetValue(u"smartTagAutoRequestMaxCount"), CString(u"5"));
}

TEST(CloudConfigInfoTest, ListenersAreRegisteredOnce)
{
    CCloudConfigInfo info;
    CRecordingListener first;
    CRecordingListener second;
    EXPECT_FALSE(info.AddListener(nullptr));
    EXPECT_TRUE(info.AddListener(&first));
    EXPECT_FALSE(info.AddListener(&first));
    EXPECT_TRUE(info.AddListener(&second));
    EXPECT_TRUE(info.RemoveListener(&first));
    EXPECT_FALSE(info.RemoveListener(&first));
    EXPECT_FALSE(info.RemoveListener(nullptr));

    info.SetCloudConfig(u"{\"useApartmentPercent\": \"50\"}");
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls.size(), 1u);
}
