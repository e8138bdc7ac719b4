#include "qbclient/materials/MaterialCreator.h"
#include "qbclient/materials/MaterialDataBaseController.h"
#include "qbclient/materials/MaterialLibraryFileTypeHelper.h"
#include "qbclient/materials/MaterialLimitController.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "qbclient/app/base/program/DialogService.h"

#include "qbclient/core/text/FormatByteSize.h"

#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using MaterialLibrary::CMaterialCreator;
using MaterialLibrary::CMaterialLimitController;

namespace {

constexpr UINT kMaxSize = 3 * 1024 * 1024 + 5;

// The material database thread as the material library registers it:
// keeps the tasks it is given.
class CRecordingWorker : public IMaterialInsertWorker {
public:
    bool IsRunning() const override { return running; }
    void SetEnabled(bool value) override { enabled = value; }
    void StartThread() override
    {
        running = true;
        ++starts;
    }
    void PushTask(const MaterialInsertTask& task) override { tasks.push_back(task); }
    void ExtThread() override
    {
        running = false;
        ++stops;
    }

    bool running = false;
    bool enabled = false;
    int starts = 0;
    int stops = 0;
    std::vector<MaterialInsertTask> tasks;
};

// Answers every message box with its default button and remembers it,
// with the number of error lines logged before it.
class CRecordingDialogs : public IDialogService {
public:
    explicit CRecordingDialogs(const coralink::testing::CRecordingLogger& log) : m_log(log)
    {
        m_previous = SetDialogService(this);
    }
    ~CRecordingDialogs() override { SetDialogService(m_previous); }

    CString ShowMessageBox(const MessageBoxRequest& request) override
    {
        requests.push_back(request);
        errorLinesBefore.push_back(m_log.Lines(LOG_LEVEL_ERROR).size());
        return request.defaultButton;
    }

    std::vector<MessageBoxRequest> requests;
    std::vector<size_t> errorLinesBefore;

private:
    const coralink::testing::CRecordingLogger& m_log;
    IDialogService* m_previous = nullptr;
};

class MaterialCreatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CBaseController::Instance()->SetDatabase(&m_base);
        ASSERT_TRUE(m_base.Open(storetest::StorePath("materials.lnb"), QBBASE_OPEN_CREATE));
        SetBaseValue(AttrDict::LEGACYBUSINESS_MATERIALSIZEMAX, kMaxSize);
        CMaterialDataBaseController::Instance()->SetWorker(m_worker);
    }
    void TearDown() override
    {
        CMaterialDataBaseController::Instance()->SetWorker(nullptr);
        m_base.Close();
        CBaseController::Instance()->SetDatabase(nullptr);
    }

    void SetBaseValue(AttrDict attr, UINT value)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* base = tran.GetItem(m_base.GetBaseItemUid());
        ASSERT_NE(base, nullptr);
        base->SetUIntAttr(m_base.Aid(attr), value);
        ASSERT_TRUE(tran.Commit(0));
    }

    // A file of that size in the test's home (sparse: big ones cost
    // nothing).
    CString File(const std::string& name, std::uintmax_t size)
    {
        const std::string path = storetest::FilePath(name);
        std::ofstream(path, std::ios::binary).put('x');
        std::filesystem::resize_file(path, size);
        return CString(path.c_str());
    }

    std::vector<CString> QueuedFiles() const
    {
        return m_worker->tasks.empty() ? std::vector<CString>{} : m_worker->tasks.back().files;
    }

    CQBBase m_base;
    std::shared_ptr<CRecordingWorker> m_worker = std::make_shared<CRecordingWorker>();
    coralink::testing::CRecordingLogger m_log;
    CRecordingDialogs m_dialogs{m_log};
};

}  // namespace

TEST_F(MaterialCreatorTest, KeepsFilesUpToTheLimitInInputOrder)
{
    const CString exact = File("exact.pdf", kMaxSize);
    const CString over = File("over.txt", kMaxSize + 1);
    const CString small = File("photo.PNG", 10);
    const CString missing(storetest::FilePath("missing.docx").c_str());

    EXPECT_TRUE(CMaterialCreator::Instance()->AddFiles({exact, over, small, missing}));

    ASSERT_EQ(m_worker->tasks.size(), 1u);
    const MaterialInsertTask& task = m_worker->tasks[0];
    EXPECT_EQ(task.kind, 3);
    EXPECT_EQ(task.files, (std::vector<CString>{exact, small, missing}));
    EXPECT_TRUE(task.resources.empty());
    EXPECT_TRUE(task.added.empty());
    EXPECT_EQ(m_worker->starts, 1);

    const auto errors = m_log.Lines(LOG_LEVEL_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    CString overText, maxText;
    EXPECT_EQ(errors[0], CString(u"Can't attach files. Attaching these files of size ") +
                             FormatByteSize(overText, kMaxSize + 1, 0) +
                             u" to material library, would exceed the maximum allowed material size of " +
                             FormatByteSize(maxText, kMaxSize, 0));
    ASSERT_EQ(m_dialogs.requests.size(), 1u);
    EXPECT_EQ(m_dialogs.requests[0].name, CString(u"MaterialSizeExceededAlert_TopTier"));
    ASSERT_EQ(m_dialogs.requests[0].parameters.size(), 1u);
    EXPECT_EQ(m_dialogs.requests[0].parameters[0].first, CString(u"Size"));
    EXPECT_EQ(m_dialogs.requests[0].parameters[0].second, CString(u"3"));
}

TEST_F(MaterialCreatorTest, TooLargeFilesGiveOneNoticePerCall)
{
    const std::vector<CString> paths{File("a.txt", kMaxSize + 1), File("b.mp3", kMaxSize + 2),
                                     File("c.xlsx", 5 * 1024 * 1024)};
    EXPECT_FALSE(CMaterialCreator::Instance()->AddFiles(paths));
    EXPECT_EQ(m_log.Lines(LOG_LEVEL_ERROR).size(), 3u);
    ASSERT_EQ(m_dialogs.requests.size(), 1u);
    EXPECT_EQ(m_dialogs.errorLinesBefore[0], 1u);  // raised after the first line
    EXPECT_TRUE(m_worker->tasks.empty());

    // The next call may show it again.
    EXPECT_FALSE(CMaterialCreator::Instance()->AddFiles({paths[0]}));
    EXPECT_EQ(m_dialogs.requests.size(), 2u);
}

TEST_F(MaterialCreatorTest, FourGibibytesAreAlwaysTooLarge)
{
    SetBaseValue(AttrDict::LEGACYBUSINESS_MATERIALSIZEMAX, 0xFFFFFFFF);
    EXPECT_FALSE(CMaterialCreator::Instance()->AddFiles({File("huge.pdf", 4ull << 30)}));
    EXPECT_EQ(m_log.Lines(LOG_LEVEL_ERROR).size(), 1u);
    EXPECT_TRUE(CMaterialCreator::Instance()->AddFiles({File("large.pdf", 0xFFFFFFFFull)}));
}

TEST_F(MaterialCreatorTest, SkipsUnsupportedFilesFifosAndFoldersSilently)
{
    const std::string fifo = storetest::FilePath("x.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = storetest::FilePath("folder.pdf");
    std::filesystem::create_directory(folder);
    const std::string link = storetest::FilePath("zero.txt");
    std::filesystem::create_symlink("/dev/zero", link);

    EXPECT_FALSE(CMaterialCreator::Instance()->AddFiles(
        {File("movie.mp4", kMaxSize + 1), CString(fifo.c_str()), CString(folder.c_str()), CString(link.c_str())}));
    EXPECT_TRUE(m_log.Lines(LOG_LEVEL_ERROR).empty());
    EXPECT_TRUE(m_dialogs.requests.empty());
    EXPECT_TRUE(m_worker->tasks.empty());

    // An empty list: false, and nobody is asked.
    EXPECT_FALSE(CMaterialCreator::Instance()->AddFiles({}));
    EXPECT_TRUE(m_worker->tasks.empty());
    EXPECT_EQ(m_worker->starts, 0);
}

TEST_F(MaterialCreatorTest, TheQueueFollowsTheDatabase)
{
    CMaterialDataBaseController* queue = CMaterialDataBaseController::Instance();
    const CString file = File("notes.txt", 3);
    EXPECT_TRUE(queue->IsEnabled());
    EXPECT_TRUE(m_worker->enabled);
    EXPECT_FALSE(queue->AddInsertTask(MaterialInsertTask{}));  // empty

    m_base.Close();
    EXPECT_FALSE(queue->IsEnabled());
    EXPECT_FALSE(m_worker->enabled);
    EXPECT_EQ(m_worker->stops, 1);
    MaterialInsertTask task;
    task.files = {file};
    EXPECT_FALSE(queue->AddInsertTask(task));

    ASSERT_TRUE(m_base.Open(storetest::StorePath("materials.lnb"), 0));
    EXPECT_TRUE(queue->IsEnabled());
    EXPECT_TRUE(queue->AddInsertTask(task));
    EXPECT_TRUE(queue->AddInsertTask(task));
    EXPECT_EQ(m_worker->starts, 1);  // started once, then running
    EXPECT_EQ(m_worker->tasks.size(), 2u);

    // Without the thread that stores them, files are not taken.
    queue->SetWorker(nullptr);
    EXPECT_FALSE(CMaterialCreator::Instance()->AddFiles({file}));
}

TEST_F(MaterialCreatorTest, AccountsAboveTheTopLevelSeeNoSizeNotice)
{
    SetBaseValue(AttrDict::USER_SERVICELEVEL, 31);
    EXPECT_FALSE(CMaterialLimitController::Instance()->ShowSizeExceededAlert());
    EXPECT_FALSE(CMaterialCreator::Instance()->AddFiles({File("big.doc", kMaxSize + 1)}));
    EXPECT_EQ(m_log.Lines(LOG_LEVEL_ERROR).size(), 1u);
    EXPECT_TRUE(m_dialogs.requests.empty());

    SetBaseValue(AttrDict::USER_SERVICELEVEL, 30);
    SetBaseValue(AttrDict::LEGACYBUSINESS_MATERIALSIZEMAX, 10485759);
    EXPECT_TRUE(CMaterialLimitController::Instance()->ShowSizeExceededAlert());
    ASSERT_EQ(m_dialogs.requests.size(), 1u);
    EXPECT_EQ(m_dialogs.requests[0].parameters[0].second, CString(u"9"));
    EXPECT_EQ(m_dialogs.requests[0].buttons, std::vector<CString>{u"OK"});
}

TEST(MaterialLibraryFileTypeHelperTest, DecidesByExtension)
{
    const CMaterialLibraryFileTypeHelper& types = *CMaterialLibraryFileTypeHelper::Instance();
    EXPECT_EQ(types.GetFileType(u".JPG"), 1);
    EXPECT_EQ(types.GetFileType(u"jpg"), 1);
    EXPECT_EQ(types.GetFileType(u"key"), 7);
    EXPECT_EQ(types.GetFileType(u"mp4"), 0);
    EXPECT_EQ(types.GetFileType(u""), 0);
    EXPECT_EQ(types.GetThumbKind(u"pdf"), 2);
    EXPECT_EQ(types.GetThumbKind(u"wav"), 3);
    struct Case {
        const char16_t* path;
        bool supported;
    };
    const Case cases[] = {
        {u"/music/song.M4A", true},       {u"/data.dir/readme", false},  {u"C:\\docs\\plan.Numbers", true},
        {u"/a/report.final.docx", true},  {u"/a/notes.txt old", false},  {u"/a/archive.zip", false},
        {u"/a/noextension.", false},      {u"/a/.pdf", true},            {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(types.IsSupportedFile(c.path), c.supported) << (c.path ? CString(c.path).ToUtf8() : "null");
}
