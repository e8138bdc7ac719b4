#include "qbclient/tasks/CreateTask.h"
#include "qbclient/tasks/TaskController.h"
#include "qbclient/tasks/TaskSchedule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace TodoTasks;

namespace {

TaskTime Date(int year, int month, int day, int hour = 0, int minute = 0, std::int32_t zone = kTaskZone)
{
    return TaskTime::FromSystemTime(
        SYSTEMTIME{static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day),
                   static_cast<WORD>(hour), static_cast<WORD>(minute), 0, 0},
        zone);
}

// A holiday calendar of listed days (midnight in the task zone).
class CListedHolidays : public ITaskHolidays {
public:
    std::set<std::int64_t> holidays;
    std::set<std::int64_t> workDays;

    bool IsHoliday(const TaskTime& day) override { return holidays.count(day.StartOfDay(kTaskZone).milliseconds) > 0; }
    bool IsWorkDay(const TaskTime& day) override { return workDays.count(day.StartOfDay(kTaskZone).milliseconds) > 0; }
};

// The task store as the tasks feature registers it: keeps what it is given.
class CRecordingTaskStore : public ITasksController {
public:
    std::shared_ptr<CListedHolidays> holidays = std::make_shared<CListedHolidays>();
    std::shared_ptr<ITask> task;
    std::shared_ptr<ITaskRepetitionRule> rule;
    std::int32_t origin = -1;
    CString source;
    bool answer = true;

    bool AddTask(std::int32_t addOrigin, const char16_t* addSource, const std::shared_ptr<ITask>& addTask,
                 const std::shared_ptr<ITaskRepetitionRule>& addRule) override
    {
        origin = addOrigin;
        source = addSource;
        task = addTask;
        rule = addRule;
        return answer;
    }
    std::shared_ptr<ITaskHolidays> GetHolidays() override { return holidays; }
};

class TaskScheduleTest : public ::testing::Test {
protected:
    void SetUp() override { CTaskController::Instance()->SetImplementation(m_store); }
    void TearDown() override { CTaskController::Instance()->SetImplementation(nullptr); }

    void MarkHoliday(const TaskTime& day) { m_store->holidays->holidays.insert(day.milliseconds); }
    void MarkWorkDay(const TaskTime& day) { m_store->holidays->workDays.insert(day.milliseconds); }

    // Wednesday 2026-04-15 10:00 in the task zone.
    winx::CManualClock m_clock{1000, Date(2026, 4, 15, 2, 0, kUtcZone).milliseconds};
    winx::CClockOverride m_useClock{m_clock};
    std::shared_ptr<CRecordingTaskStore> m_store = std::make_shared<CRecordingTaskStore>();
};

TaskSchedule::RepeatRule Rule(int type, int unit = kRepeatUnitWeeks, std::vector<int> days = {})
{
    TaskSchedule::RepeatRule rule;
    rule.type = type;
    rule.unit = unit;
    rule.days = std::move(days);
    return rule;
}

}  // namespace

TEST_F(TaskScheduleTest, DailyRepeatWithoutDueGetsNoonToday)
{
    TaskSchedule schedule;
    schedule.dueHasTime = false;
    bool removed = false;
    EXPECT_EQ(schedule.SetRepeat(Rule(kRepeatDaily), removed), 15u);
    EXPECT_FALSE(removed);
    EXPECT_EQ(schedule.due, Date(2026, 4, 15, 12));
    EXPECT_EQ(schedule.due.zone, kTaskZone);
    EXPECT_TRUE(schedule.dueHasTime);
}

TEST_F(TaskScheduleTest, RepeatRulesLandOnTheirFirstDay)
{
    struct Case {
        const char* name;
        TaskSchedule::RepeatRule rule;
        TaskTime due;
        TaskTime expected;
    };
    TaskSchedule::RepeatRule skipWeekends = Rule(kRepeatCustom, kRepeatUnitDays);
    skipWeekends.skipWeekends = true;
    const Case cases[] = {
        {"monthly on the 31st from April", Rule(kRepeatCustom, kRepeatUnitMonths, {31}), Date(2026, 4, 20, 9, 30),
         Date(2026, 5, 31, 9, 30)},
        {"last day from 30 April", Rule(kRepeatCustom, kRepeatUnitMonths, {32}), Date(2026, 4, 30, 9, 30),
         Date(2026, 4, 30, 9, 30)},
        {"weekly on the due weekday", Rule(kRepeatWeekly), Date(2026, 4, 24, 8), Date(2026, 4, 24, 8)},
        {"custom weekly Monday from Wednesday", Rule(kRepeatCustom, kRepeatUnitWeeks, {1}), Date(2026, 4, 15, 7),
         Date(2026, 4, 20, 7)},
        {"a past due moves to today", Rule(kRepeatDaily), Date(2026, 3, 1, 18), Date(2026, 4, 15, 18)},
        {"weekend skipped from Saturday", skipWeekends, Date(2026, 4, 18, 6), Date(2026, 4, 20, 6)},
    };
    for (const Case& c : cases) {
        TaskSchedule schedule;
        schedule.SetDue(c.due, true);
        bool removed = false;
        EXPECT_EQ(schedule.SetRepeat(c.rule, removed), 15u) << c.name;
        EXPECT_EQ(schedule.due, c.expected) << c.name;
        EXPECT_FALSE(removed) << c.name;
    }
}

TEST_F(TaskScheduleTest, InvalidRulesResetTheRepeat)
{
    TaskSchedule::RepeatRule weekends = Rule(kRepeatCustom, kRepeatUnitWeeks, {6, 7});
    weekends.skipWeekends = true;
    TaskSchedule::RepeatRule badInterval = Rule(kRepeatCustom, kRepeatUnitDays);
    badInterval.interval = 366;
    TaskSchedule::RepeatRule badCount = Rule(kRepeatCustom, kRepeatUnitDays);
    badCount.endKind = kRepeatEndByCount;
    badCount.endCount = 100;
    for (const auto& rule : {weekends, badInterval, badCount, Rule(kRepeatCustom, 3, {1})}) {
        TaskSchedule schedule;
        schedule.repeat = Rule(kRepeatDaily);
        schedule.repeat.endKind = kRepeatEndByCount;
        bool removed = false;
        EXPECT_EQ(schedule.SetRepeat(rule, removed), 14u);
        EXPECT_EQ(schedule.repeat.type, kRepeatNone);
        EXPECT_EQ(schedule.repeat.endKind, kRepeatEndByCount);  // the end stays
        EXPECT_FALSE(removed);
    }
    // Days outside the unit's range are dropped from a valid rule.
    TaskSchedule::RepeatRule mixed = Rule(kRepeatCustom, kRepeatUnitWeeks, {0, 2, 6, 9});
    mixed.skipWeekends = true;
    EXPECT_TRUE(ValidateRepeatRule(mixed));
    EXPECT_EQ(mixed.days, std::vector<int>{2});
}

TEST_F(TaskScheduleTest, EndDateBeforeTheFirstDayRemovesTheRepeat)
{
    TaskSchedule schedule;
    schedule.SetDue(Date(2026, 4, 20, 9), true);
    schedule.SetReminder(kReminder5Minutes, Date(2026, 4, 20, 8, 55));
    TaskSchedule::RepeatRule rule = Rule(kRepeatCustom, kRepeatUnitWeeks, {5});
    rule.endKind = kRepeatEndByDate;
    rule.endDate = Date(2026, 4, 23);
    bool removed = false;
    EXPECT_EQ(schedule.SetRepeat(rule, removed), 0x8000000eu);
    EXPECT_TRUE(removed);
    EXPECT_EQ(schedule.repeat.type, kRepeatNone);
    EXPECT_EQ(schedule.repeat.endKind, kRepeatEndNever);
    EXPECT_FALSE(schedule.repeat.endDate.IsValid());
    EXPECT_EQ(schedule.due, Date(2026, 4, 20, 9));  // due and reminder stay
    EXPECT_EQ(schedule.reminderKind, kReminder5Minutes);
}

TEST_F(TaskScheduleTest, ReminderFollowsTheDue)
{
    TaskSchedule schedule;
    schedule.SetDue(Date(2026, 5, 1, 9, 0), true);
    EXPECT_EQ(schedule.SetReminder(kReminder30Minutes, Date(2026, 5, 1, 8, 30)), 2u);
    EXPECT_EQ(schedule.SetReminder(kReminderAtDue, TaskTime{}), 0u);  // nothing changes
    EXPECT_EQ(schedule.reminderKind, kReminder30Minutes);

    // Moving the due with a time moves a preset reminder along.
    EXPECT_EQ(schedule.SetDue(Date(2026, 5, 2, 10, 15) + 59'999, true), 3u);
    EXPECT_EQ(schedule.due, Date(2026, 5, 2, 10, 15));
    EXPECT_EQ(schedule.reminderTime, Date(2026, 5, 2, 9, 45));

    // A due without a time turns it into a custom reminder at its old time.
    schedule.SetDue(Date(2026, 5, 3), false);
    EXPECT_EQ(schedule.reminderKind, kReminderCustom);
    EXPECT_EQ(schedule.reminderTime, Date(2026, 5, 2, 9, 45));

    // A custom reminder keeps its time; clearing the due drops the kind.
    schedule.SetDue(Date(2026, 5, 4, 9), true);
    EXPECT_EQ(schedule.reminderTime, Date(2026, 5, 2, 9, 45));
    schedule.SetDue(TaskTime{}, true);
    EXPECT_EQ(schedule.reminderKind, kReminderNone);

    const TaskTime due = Date(2026, 5, 1, 9);
    EXPECT_EQ(TaskSchedule::ReminderTimeForKind(kReminder1Day, due), Date(2026, 4, 30, 9));
    EXPECT_EQ(TaskSchedule::ReminderTimeForKind(kReminder1Hour, due), Date(2026, 5, 1, 8));
    EXPECT_FALSE(TaskSchedule::ReminderTimeForKind(kReminderCustom, due).IsValid());
}

TEST_F(TaskScheduleTest, SearchesAskTheHolidayCalendar)
{
    // Workdays: Saturday 18 April is a make-up working day, Monday 20 a holiday.
    MarkWorkDay(Date(2026, 4, 18));
    MarkHoliday(Date(2026, 4, 20));
    EXPECT_EQ(NextDaily(Date(2026, 4, 18), {true, true}, kTaskZone), Date(2026, 4, 18));
    EXPECT_EQ(NextDaily(Date(2026, 4, 19), {true, true}, kTaskZone), Date(2026, 4, 21));
    EXPECT_EQ(NextDaily(Date(2026, 4, 19), {}, kTaskZone), Date(2026, 4, 19));

    // A skipped leap day tries the next leap day; 2096 has none after it.
    MarkHoliday(Date(2024, 2, 29));
    EXPECT_EQ(NextYearly(Date(2024, 2, 29), {true, false}, kTaskZone), Date(2028, 2, 29));
    MarkHoliday(Date(2096, 2, 29));
    EXPECT_FALSE(NextYearly(Date(2096, 2, 29), {true, false}, kTaskZone).IsValid());
    MarkHoliday(Date(2026, 7, 1));
    EXPECT_EQ(NextYearly(Date(2026, 7, 1), {true, false}, kTaskZone), Date(2027, 7, 1));

    // Every search stops at MaxTaskTime.
    EXPECT_FALSE(NextWeekly(Date(2099, 12, 28), {}, {}, kTaskZone).IsValid());
    EXPECT_FALSE(NextMonthly(Date(2099, 12, 1), {}, {}, kTaskZone).IsValid());
    EXPECT_EQ(NextMonthly(Date(2099, 12, 1), {32}, {}, kTaskZone), Date(2099, 12, 31));
}

TEST_F(TaskScheduleTest, ChangingTheDueKeepsTheRepeat)
{
    TaskSchedule schedule;
    schedule.SetDue(Date(2026, 4, 15, 9), true);
    bool removed = false;
    schedule.SetRepeat(Rule(kRepeatCustom, kRepeatUnitWeeks, {1, 4}), removed);
    EXPECT_EQ(schedule.due, Date(2026, 4, 16, 9));
    EXPECT_EQ(schedule.SetDueKeepRepeat(Date(2026, 4, 21, 14), true, removed), 15u);
    EXPECT_EQ(schedule.due, Date(2026, 4, 23, 14));
    schedule.ClearRepeat();
    EXPECT_EQ(schedule.SetDueKeepRepeat(Date(2026, 4, 21, 14), true, removed), 3u);
    EXPECT_EQ(schedule.due, Date(2026, 4, 21, 14));
    EXPECT_FALSE(removed);
}

TEST_F(TaskScheduleTest, CreateTaskHandsTheStoreEveryField)
{
    TaskSchedule schedule;
    schedule.SetDue(Date(2026, 4, 16, 9, 0) + 30'000, true);
    schedule.SetReminder(kReminder1Hour, Date(2026, 4, 16, 8));
    bool removed = false;
    TaskSchedule::RepeatRule rule = Rule(kRepeatCustom, kRepeatUnitWeeks, {4, 5});
    rule.interval = 2;
    rule.endKind = kRepeatEndByCount;
    rule.endCount = 7;
    rule.endDate = Date(2026, 12, 31);
    rule.skipHolidays = true;
    schedule.SetRepeat(rule, removed);

    const std::array<DWORD, 4> listId{0x11111111, 0x22222222, 0x33333333, 0x44444444};
    const GUID noteGuid = NewGuid();
    auto link = std::make_shared<CTaskLinkNote>(GUID_NULL, noteGuid);
    ASSERT_TRUE(CreateTask(u"Pay the rent", listId, schedule, CLTS_Uncompleted, u"by transfer", link, kOriginUser,
                           u"NewTaskDlg"));

    ASSERT_TRUE(m_store->task);
    ITask& task = *m_store->task;
    EXPECT_NE(task.TaskGuid(), GUID_NULL);
    EXPECT_EQ(m_store->origin, kOriginUser);
    EXPECT_EQ(m_store->source, CString(u"NewTaskDlg"));
    EXPECT_EQ(task.Title(), CString(u"Pay the rent"));
    EXPECT_EQ(std::memcmp(&task.TaskListId(), listId.data(), 16), 0);
    EXPECT_TRUE(task.IsIncludeTimeInDueTime());
    EXPECT_EQ(task.DueTime(), Date(2026, 4, 16, 9));
    EXPECT_EQ(task.State(), CLTS_Uncompleted);
    EXPECT_EQ(task.Description(), CString(u"by transfer"));
    EXPECT_EQ(task.RelatedNote(), link);
    EXPECT_EQ(link->TaskId(), task.TaskGuid());
    EXPECT_EQ(task.ReminderType(), kReminder1Hour);
    EXPECT_EQ(task.ReminderTime(), Date(2026, 4, 16, 8));

    ASSERT_TRUE(m_store->rule);
    ITaskRepetitionRule& stored = *m_store->rule;
    EXPECT_NE(stored.RuleGuid(), GUID_NULL);
    EXPECT_EQ(task.RuleId(), stored.RuleGuid());
    EXPECT_EQ(task.ParentId(), task.TaskGuid());
    EXPECT_EQ(stored.RefTaskGuid(), task.TaskGuid());
    EXPECT_EQ(stored.RefTaskGroupGuid(), task.TaskGuid());
    EXPECT_EQ(stored.RepeatStyle(), kRepeatCustom);
    EXPECT_EQ(stored.DateUnit(), kRepeatUnitWeeks);
    EXPECT_EQ(stored.Interval(), 2);
    EXPECT_EQ(*stored.RepetitionItems(), (TaskRepetitionDays{4, 5}));
    EXPECT_EQ(stored.RepeatEndStyle(), kRepeatEndByCount);
    EXPECT_EQ(stored.RepeatEndCount(), 7);
    EXPECT_EQ(stored.RepeatEndDate(), Date(2026, 12, 31));
    EXPECT_TRUE(stored.SkipHolidays());
    EXPECT_FALSE(stored.SkipWeekends());
    EXPECT_EQ(stored.LastOperator(), CLSO_Add);

    // Without a repeat no rule goes along; the store's answer comes back.
    TaskSchedule once;
    m_store->answer = false;
    EXPECT_FALSE(CreateTask(u"Once", listId, once, CLTS_Uncompleted, u"", nullptr, kOriginSync, u"TaskSync"));
    EXPECT_FALSE(m_store->rule);
    EXPECT_FALSE(m_store->task->ReminderTime().IsValid());
    EXPECT_FALSE(m_store->task->HasRule());
}

TEST(TaskControllerTest, AnswersNothingUntilTheTaskStoreRegisters)
{
    CTaskController* controller = CTaskController::Instance();
    ASSERT_NE(controller, nullptr);
    controller->SetImplementation(nullptr);
    EXPECT_FALSE(controller->GetHolidays());
    EXPECT_FALSE(controller->AddTask(kOriginUser, u"NewTaskDlg", MakeTask(GUID_NULL), nullptr));
    EXPECT_FALSE(CreateTask(u"t", {}, TaskSchedule{}, CLTS_Uncompleted, u"", nullptr, kOriginUser, u"NewTaskDlg"));
    // Without a calendar nothing is skipped for holidays, and weekends are
    // never working days.
    EXPECT_EQ(NextDaily(TaskTime::FromSystemTime(SYSTEMTIME{2026, 4, 0, 18, 0, 0, 0, 0}, kTaskZone), {true, true},
                        kTaskZone),
              TaskTime::FromSystemTime(SYSTEMTIME{2026, 4, 0, 20, 0, 0, 0, 0}, kTaskZone));

    const auto task = MakeTask(GUID_NULL);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->State(), CLTS_Uncompleted);
    EXPECT_TRUE(task->IsIncludeTimeInDueTime());
    EXPECT_EQ(task->LastOperator(), CLSO_None);
    EXPECT_EQ(task->CreateTime(), task->ClientUpdatedTime());
    const auto rule = std::make_shared<CTaskRepetitionRule>(NewGuid());
    EXPECT_FALSE(rule->IsActive());
    EXPECT_EQ(rule->DateUnit(), -1);
    EXPECT_TRUE(rule->RepetitionItems()->empty());
}
