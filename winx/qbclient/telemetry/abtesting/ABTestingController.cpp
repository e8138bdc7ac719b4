#include "qbclient/telemetry/abtesting/ABTestingController.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/store/notedb/BaseController.h"

namespace {

struct GroupRule {
    int fixedValue;
    const char16_t* logLine;
};

const std::map<int, GroupRule>& Rules()
{
    static const std::map<int, GroupRule> kRules = {
        {0, {1, u"ABTEST: AppRating:%s group=%d (Userid: 01-99: Control, 00: Treatment)"}},
        {3, {1, u"ABTEST: Context:%s group=%d (Userid: 3: OCR, 7: FolderWatch, 0-2,4-6,8-9: Control)"}},
        {4, {0, u"ABTEST: FLE:%s group=%d (Userid%%4: 0: Copy 1: Progress, 2-3: Control)"}},
        {5, {0, u"ABTEST: ExploreSpaceTip: %s group=%d (Userid%%10: 0: Control 1-9: Show)"}},
        {6, {0, u"ABTEST: ExploreGroupTip: %s group=%d (Userid%%10: 0: Control 1-9: Show)"}},
        {7, {0, u"ABTEST: CreateContentTip: %s group=%d (Userid%%10: 1: Control 0,2-9: Show)"}},
        {8, {0, u"ABTEST: InviteSpaceTip: %s group=%d (Userid%%10: 2: Control 0-1,3-9: Show)"}},
        {9, {0, u"ABTEST: InviteGroupTip: %s group=%d (Userid%%10: 2: Control 0-1,3-9: Show)"}},
        {10, {0, u"ABTEST: AdminAddUsers: %s group=%d (Userid%%10: 3: Control 0-2,4-9: Show)"}},
        {11, {0, u"ABTEST: CreateSpace: %s group=%d (Userid%%4: 0: Control 1-3: Show)"}},
        {12, {0, u"ABTEST: CreateGroup: %s group=%d (Userid%%4: 0: Control 1-3: Show)"}},
    };
    return kRules;
}

}  // namespace

CABTestingGroup::CABTestingGroup(int kind, bool baseOpen, const CTestingController& testing)
{
    if (!baseOpen)
        return;
    const GroupRule& rule = Rules().at(kind);
    m_group = testing.GetOverrideGroup(kind);
    if (m_group == -1)
        m_group = rule.fixedValue;
    if (testing.IsVerbose())
        qb::ProcessLogger().Log(LOG_LEVEL_INFO, rule.logLine, u" Overridden", m_group);
}

CABTestingController::CABTestingController()
    : CABTestingController(*CSingletonT<CTestingController>::Instance(),
                           [] { return Global::Instance().BaseIsOpen(); })
{
    if (CBaseController* controller = CSingletonT<CBaseController>::Instance()) {
        controller->AddListener(this, u"ABTestingController", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
        m_registered = true;
    }
}

CABTestingController::CABTestingController(const CTestingController& testing, std::function<bool()> baseOpen)
    : m_testing(testing), m_baseOpen(std::move(baseOpen))
{
}

CABTestingController::~CABTestingController()
{
    if (m_registered)
        if (CBaseController* controller = CSingletonT<CBaseController>::Peek())
            controller->RemoveListener(this);
    ResetGroups();
}

std::unique_ptr<CABTestingGroup> CABTestingController::MakeGroup(int kind) const
{
    const bool open = m_baseOpen();
    switch (kind) {
    case 0: return std::make_unique<CABTestingGroupAppRating>(open, m_testing);
    case 3: return std::make_unique<CABTestingGroupContextEdOCR>(open, m_testing);
    case 4: return std::make_unique<CABTestingGroupFLE>(open, m_testing);
    case 5: return std::make_unique<CABTestingGroupTipExploreSpace>(open, m_testing);
    case 6: return std::make_unique<CABTestingGroupTipExploreGroup>(open, m_testing);
    case 7: return std::make_unique<CABTestingGroupTipCreateContent>(open, m_testing);
    case 8: return std::make_unique<CABTestingGroupTipInviteSpace>(open, m_testing);
    case 9: return std::make_unique<CABTestingGroupTipInviteGroup>(open, m_testing);
    case 10: return std::make_unique<CABTestingGroupTipAdminAddUsers>(open, m_testing);
    case 11: return std::make_unique<CABTestingGroupTipCreateSpace>(open, m_testing);
    case 12: return std::make_unique<CABTestingGroupTipCreateGroup>(open, m_testing);
    default: return nullptr;
    }
}

int CABTestingController::GetGroup(int kind)
{
    auto& group = m_groups[kind];
    if (!group)
        group = MakeGroup(kind);
    if (!group) {
        m_groups.erase(kind);
        return -1;
    }
    return group->GetGroup();
}

void CABTestingController::ResetGroups()
{
    m_groups.clear();
}
