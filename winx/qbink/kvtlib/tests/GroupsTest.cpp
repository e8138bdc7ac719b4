// Units and groups: writing in order, recognition results, the shape pass's
// progress.

#include "KvtTestSupport.h"
#include "qbink/kvtlib/Engines.h"
#include "qbink/kvtlib/Session.h"

#include <gtest/gtest.h>

#include <string>

namespace kvt::testing {
namespace {

// A unit that writes a fixed text and answers a fixed recognition result.
class FixedUnit : public CKVTUnit {
public:
    FixedUnit(CKVTSession* session, std::string text, int32_t result = 0)
        : CKVTUnit(session), text_(std::move(text)), result_(result)
    {
    }
    int32_t WriteXml(CCharArray& answer, int32_t offset) override
    {
        return AppendFormat(answer, offset, "%s", text_.c_str());
    }
    int32_t Recognise() override { return result_; }

private:
    std::string text_;
    int32_t result_;
};

TEST(KvtGroupsTest, GroupWritesUnitsThenChildren)
{
    CKVTSession session;
    ASSERT_EQ(session.Start(0), 0);
    CKVTGroup group(&session, CKVTGroup::kPlainGroup);
    auto child = std::make_unique<CKVTGroup>(&session, CKVTGroup::kPlainGroup);
    ASSERT_TRUE(child->AddUnit(std::make_unique<FixedUnit>(&session, "ccccc")));
    ASSERT_TRUE(group.AddChild(std::move(child)));
    ASSERT_TRUE(group.AddUnit(std::make_unique<FixedUnit>(&session, std::string(10, 'a'))));
    ASSERT_TRUE(group.AddUnit(std::make_unique<FixedUnit>(&session, std::string(20, 'b'))));
    CCharArray answer;
    EXPECT_EQ(group.WriteXml(answer, 0), 35);
    EXPECT_EQ(std::string(answer.Data()), std::string(10, 'a') + std::string(20, 'b') + "ccccc");
    EXPECT_EQ(group.Units()[0]->Parent(), &group);
}

TEST(KvtGroupsTest, FailuresOfEmptyChildGroupsAreIgnored)
{
    CKVTSession session;
    ASSERT_EQ(session.Start(0), 0);
    CKVTGroup group(&session, CKVTGroup::kPlainGroup);
    auto empty = std::make_unique<CKVTGroup>(&session, CKVTGroup::kPlainGroup);
    ASSERT_TRUE(empty->AddUnit(std::make_unique<FixedUnit>(&session, "", 7)));
    ASSERT_TRUE(group.AddChild(std::move(empty)));
    EXPECT_EQ(group.RecogniseContent(), 0);
    auto holding = std::make_unique<CKVTGroup>(&session, CKVTGroup::kPlainGroup);
    ASSERT_TRUE(holding->AddStroke(0, false));
    ASSERT_TRUE(holding->AddUnit(std::make_unique<FixedUnit>(&session, "", 9)));
    ASSERT_TRUE(group.AddChild(std::move(holding)));
    EXPECT_EQ(group.RecogniseContent(), 9);
    ASSERT_TRUE(group.AddUnit(std::make_unique<FixedUnit>(&session, "", 8)));
    EXPECT_EQ(group.RecogniseContent(), 8) << "units come first";
}

int32_t Count(KVT_PROGRESS* progress)
{
    ++*reinterpret_cast<int*>(progress->userData);
    return 0;
}

TEST(KvtGroupsTest, ShapePassReportsProgressEveryEighthStroke)
{
    TextEngineBinding text;
    ShapeLibraryBinding shapes;
    ASSERT_TRUE(shapes.LoadShapeLibrary(VELLSHAPE2_LIBRARY));
    CKVTSession session;
    session.Bind(nullptr, &text, &shapes);
    ASSERT_EQ(session.Start(0), 0);
    int calls = 0;
    session.SetProgressCallback(&Count, reinterpret_cast<intptr_t>(&calls));
    CKVTUnit unit(&session);
    for (int i = 0; i < 9; ++i) {
        const Points points = Line(10 + i * 50, 10, 40 + i * 50, 40);
        ASSERT_EQ(session.AddStroke(std::make_unique<CKVTStroke>(Record(points, i))), 0);
        ASSERT_TRUE(unit.AddStroke(i, true));
    }
    EXPECT_EQ(unit.ShapePass(0), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(unit.Answers(AnswerList::A).Count(), 9) << "every stroke its own simple shape";
    EXPECT_TRUE(unit.AnswerOf(3, AnswerList::A));
    EXPECT_FALSE(unit.AnswerOf(3, AnswerList::B));
    // Answers come back in ink units.
    EXPECT_EQ(unit.AnswerOf(8, AnswerList::A)->points[0].x, 410);
}

}  // namespace
}  // namespace kvt::testing
