#include "qbclient/telemetry/analytics/AnalyticsContext.h"
#include "qbclient/telemetry/analytics/AnalyticsPerformanceController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class AnalyticsPerformanceControllerTest : public ::testing::Test {
protected:
    // Each event as its unescaped parameters.
    CAnalyticsPerformanceController m_controller{[this](std::shared_ptr<CGeneralAnalyticsEvent> event, UINT) {
        m_events.push_back(event->GetLogText().ToUtf8());
        return true;
    }};
    std::vector<std::string> m_events;
};

TEST_F(AnalyticsPerformanceControllerTest, PairsShareTheirIdentifier)
{
    m_controller.OnSignInStart();
    m_controller.OnSignInEnd();
    m_controller.OnSignInEnd();  // the note list after the dialog: nothing more
    ASSERT_EQ(m_events.size(), 2u);
    const std::string id = m_events[0].substr(m_events[0].find("&el=") + 4);
    EXPECT_EQ(id.size(), 38u) << "a GUID in braces";
    EXPECT_EQ(m_events[1], "&ec=app&ea=sign_in_end&el=" + id);

    m_controller.OnAppLaunch();
    m_controller.OnNoteListRendered();
    m_controller.OnNoteListRendered();
    ASSERT_EQ(m_events.size(), 4u);
    EXPECT_EQ(m_events[2], "&ec=app_launch&ea=launch&ev=1");
    EXPECT_EQ(m_events[3].rfind("&ec=notelist&ea=render&el={", 0), 0u);
}

TEST_F(AnalyticsPerformanceControllerTest, OpenedAndCreatedNotes)
{
    m_controller.OnNoteRendered(0, false, {});
    EXPECT_TRUE(m_events.empty()) << "no creation in progress";
    m_controller.OnNoteClick(true);
    RenderedNoteFacts mindmap;
    mindmap.source = u"preset_note_mindmap";
    mindmap.isRteNote = true;
    mindmap.noteId = u"0a1b";
    m_controller.OnNoteRendered(7, true, mindmap);
    const std::vector<std::string> expected = {
        "&ec=note&ea=click&el=single_note_view", "&ec=note&ea=render_end&el=single_note_view",
        "&ec=preset_note&ea=mindmap_note&el=click&note_source_type=preset_note_mindmap&note_id=0a1b"};
    EXPECT_EQ(m_events, expected);
    m_events.clear();
    m_controller.OnNoteCreateStart();
    m_controller.OnNoteRendered(0, false, {});
    EXPECT_EQ(m_events, (std::vector<std::string>{"&ec=note&ea=create&el=start_time",
                                                  "&ec=note&ea=create_end&el=in_app"}));
}

class CDimensionsOnly final : public CAnalyticsContext {
public:
    WORD GetKind() const override { return 3; }
    bool SendEvent(const std::shared_ptr<const CGeneralAnalyticsEvent>&, UINT) override { return false; }
};

TEST(AnalyticsContextTest, ViewAndAccountDimensions)
{
    CDimensionsOnly context;
    AnalyticsIdentity identity;
    identity.bitness = u"64bit";
    AnalyticsViewState view;
    view.noteListView = 2;
    view.navigation.savedSearch = true;
    view.navigation.notebook = true;
    context.Start(identity, false, view);
    EXPECT_EQ(context.GetDimensions().at(4), u"default");
    EXPECT_EQ(context.GetDimensions().at(14), u"card_view");
    EXPECT_EQ(context.GetDimensions().at(15), u"saved_search");

    context.OnOptionsChange({u"mainFrameToolbarConfig"}, u"Sync");
    EXPECT_EQ(context.GetDimensions().at(4), u"customized");
    context.OnOptionsChange({u"other"}, u"Sync;PINLock");
    EXPECT_EQ(context.GetDimensions().at(4), u"customized");
    context.OnOptionsChange({u"mainFrameToolbarConfig"}, u"Sync;PINLock");
    EXPECT_EQ(context.GetDimensions().at(4), u"default");

    AnalyticsAccountFacts facts;
    facts.userId = 5;
    facts.accountAgeDays = 366;
    facts.notebooks = 201;
    context.OnBaseOpened(facts);
    EXPECT_EQ(context.GetDimensions().at(33), u"Year_2");
    EXPECT_EQ(context.GetDimensions().at(32), u"200+");
    context.OnBaseClosing();
    std::vector<int> left;
    for (const auto& [number, value] : context.GetDimensions())
        left.push_back(number);
    EXPECT_EQ(left, (std::vector<int>{1, 4, 14, 49}));  // 7 and 12 are empty here
}

}  // namespace
