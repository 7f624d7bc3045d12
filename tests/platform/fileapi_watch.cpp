// Change notifications on a drive letter's root, host folder and drive volume alike.
#include <gtest/gtest.h>

#include <thread>

#include "platform/fileapi.h"
#include "platform/fileapiwatch.h"
#include "platform/lasterror.h"
#include "support/fatdrive.h"

using namespace platform;

namespace {

// File and folder names and sizes are watched, and every step below changes one of these.
constexpr std::uint32_t Filter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE;

class Watch : public ::testing::Test {
protected:
    DriveFixture drive{VolumeKind{16, false, 16}};
};

// wait(0) polls without blocking; a signal stays set through any number of waits until next() arms
// the watch again.
TEST_F(Watch, HostFolderSignalsChangesAnywhereBelowUntilArmedAgain) {
    ASSERT_TRUE(createDirectory("C:\\Sub"));
    // The true argument watches the whole tree, which is why changes in sub-folders are signalled,
    // even in one made after this call.
    auto n = findFirstChangeNotification("C:\\", true, Filter);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->wait(0), WaitResult::TimedOut);

    struct Step {
        const char* what;
        std::function<bool()> change;
    };
    const Step steps[] = {
        {"file created in a sub-folder", [] { return putFile("C:\\Sub\\A.TXT", "a"); }},
        {"file grown", [] { return putFile("C:\\Sub\\A.TXT", "abc"); }},
        {"folder created", [] { return createDirectory("C:\\New"); }},
        {"file created in a folder made after the start",
         [] { return putFile("C:\\New\\B.TXT", "b"); }},
        {"file deleted", [] { return deleteFile("C:\\Sub\\A.TXT"); }},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(step.change()) << step.what;
        EXPECT_EQ(n->wait(0), WaitResult::Signaled) << step.what;
        EXPECT_EQ(n->wait(0), WaitResult::Signaled) << step.what << " (stays signalled)";
        ASSERT_TRUE(n->next());
        EXPECT_EQ(n->wait(0), WaitResult::TimedOut) << step.what << " (armed again)";
    }
}

// E: is the fixture's drive volume, backed by an image file that mtools can also write.
TEST_F(Watch, DriveVolumeSignalsOurWritesAndOtherProgramsWrites) {
    auto n = findFirstChangeNotification("E:\\", true, Filter);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->wait(0), WaitResult::TimedOut);

    ASSERT_TRUE(putFile("E:\\KERNEL.SYS", "k"));
    EXPECT_EQ(n->wait(0), WaitResult::Signaled);
    ASSERT_TRUE(n->next());
    EXPECT_EQ(n->wait(0), WaitResult::TimedOut);

    // Another program writes the volume: only its content shows the change.
    std::string source = drive.temp.path() + "/other.txt";
    testsupport::writeHostFile(source, {'o'});
    ASSERT_EQ(testsupport::mtools(drive.image, "mcopy", {source, "::/OTHER.TXT"}), 0);
    EXPECT_EQ(n->wait(0), WaitResult::Signaled);
    ASSERT_TRUE(n->next());
    EXPECT_EQ(n->wait(0), WaitResult::TimedOut);

    // Media going off line is a change as well.
    drive.endpoint->offline = true;
    EXPECT_EQ(n->wait(0), WaitResult::Signaled);
}

TEST_F(Watch, CancelWakesAWaitingThread) {
    for (const char* root : {"C:\\", "E:\\"}) {
        auto n = findFirstChangeNotification(root, true, Filter);
        ASSERT_TRUE(n) << root;
        WaitResult result = WaitResult::TimedOut;
        // wait(-1) blocks with no time limit until a change or a cancel.
        std::thread waiter([&] { result = n->wait(-1); });
        // cancel may run before the thread reaches wait. The test holds either way, since the
        // cancel stays in force and later waits return Cancelled at once.
        n->cancel();
        waiter.join();
        EXPECT_EQ(result, WaitResult::Cancelled) << root;
        EXPECT_EQ(n->wait(-1), WaitResult::Cancelled) << root;
    }
}

TEST_F(Watch, FoldersThatCannotBeWatchedAreRefused) {
    // A watch is refused by returning nothing: ERROR_PATH_NOT_FOUND for a missing folder or a
    // letter with no volume, and ERROR_NOT_READY for a volume whose media is off line.
    EXPECT_FALSE(findFirstChangeNotification("C:\\Missing", true, Filter));
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(findFirstChangeNotification("Q:\\", true, Filter));
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
    // The endpoint's offline flag takes the E: volume's media off line.
    drive.endpoint->offline = true;
    EXPECT_FALSE(findFirstChangeNotification("E:\\", true, Filter));
    EXPECT_EQ(getLastError(), ERROR_NOT_READY);
}

} // namespace
