#pragma once
// The A/B groups of the experiments: one group object per experiment kind,
// computed on first request (the override file's forced group, else the
// experiment's fixed value) and dropped when the note database opens or
// closes. While no database is open every group is -1.

#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/telemetry/abtesting/TestingController.h"

#include <functional>
#include <map>
#include <memory>

class CABTestingGroup {
public:
    virtual ~CABTestingGroup() = default;
    virtual int GetKind() const = 0;
    int GetGroup() const { return m_group; }

protected:
    // Computes the group of `kind` with its fixed value and log line.
    CABTestingGroup(int kind, bool baseOpen, const CTestingController& testing);

private:
    int m_group = -1;
};

#define QB_AB_TESTING_GROUP(Name, Kind)                                                                       \
    class Name final : public CABTestingGroup {                                                               \
    public:                                                                                                   \
        static constexpr int kKind = Kind;                                                                    \
        Name(bool baseOpen, const CTestingController& testing) : CABTestingGroup(kKind, baseOpen, testing) {} \
        int GetKind() const override { return kKind; }                                                        \
    };
QB_AB_TESTING_GROUP(CABTestingGroupAppRating, 0)
QB_AB_TESTING_GROUP(CABTestingGroupContextEdOCR, 3)
QB_AB_TESTING_GROUP(CABTestingGroupFLE, 4)
QB_AB_TESTING_GROUP(CABTestingGroupTipExploreSpace, 5)
QB_AB_TESTING_GROUP(CABTestingGroupTipExploreGroup, 6)
QB_AB_TESTING_GROUP(CABTestingGroupTipCreateContent, 7)
QB_AB_TESTING_GROUP(CABTestingGroupTipInviteSpace, 8)
QB_AB_TESTING_GROUP(CABTestingGroupTipInviteGroup, 9)
QB_AB_TESTING_GROUP(CABTestingGroupTipAdminAddUsers, 10)
QB_AB_TESTING_GROUP(CABTestingGroupTipCreateSpace, 11)
QB_AB_TESTING_GROUP(CABTestingGroupTipCreateGroup, 12)
#undef QB_AB_TESTING_GROUP

class CABTestingController final : public IBaseNotificationListener {
public:
    // The singleton's form: the application's testing controller and
    // database state, registered with the database controller.
    CABTestingController();
    CABTestingController(const CTestingController& testing, std::function<bool()> baseOpen);
    ~CABTestingController();
    CABTestingController(const CABTestingController&) = delete;
    CABTestingController& operator=(const CABTestingController&) = delete;

    // The group of an experiment kind; -1 for a kind that is none.
    int GetGroup(int kind);
    void ResetGroups();

    void OnBaseOpened() override { ResetGroups(); }
    void OnBaseClosing() override { ResetGroups(); }

private:
    std::unique_ptr<CABTestingGroup> MakeGroup(int kind) const;

    const CTestingController& m_testing;
    std::function<bool()> m_baseOpen;
    std::map<int, std::shared_ptr<CABTestingGroup>> m_groups;
    bool m_registered = false;
};
