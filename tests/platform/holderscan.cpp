// Naming the processes that use a volume: real child processes of the test, and a /proc tree
// laid out as files for what a child cannot easily show.
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/blockclaim.h"
#include "platform/holderscan.h"
#include "support/tempprefix.h"

namespace {

using platform::HolderQuery;
using platform::ProcessHolder;
using platform::scanHolders;

// A child that takes hold of something under a folder, names itself, says so, and waits until
// the test lets it go (or at most half a minute).
class Child {
public:
    // The three ways a child can hold a path: an open descriptor, its current working directory,
    // or a shared memory mapping whose descriptor has already been closed.
    enum class Hold { OpenFile, WorkingFolder, MappedFile };
    // Forks a child that takes hold of the file and then blocks. The constructor returns only
    // after the child has reported through the ready pipe, so a scan made right after construction
    // sees the hold already in place.
    Child(Hold hold, const std::string& file, const char* name) {
        // The ready pipe carries one byte from child to parent: 'y' if the hold was taken, 'n' if
        // not.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        // The parent keeps the write end of release_; closing it is the only signal that lets the
        // child exit early.
        EXPECT_EQ(::pipe(release_), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_NAME, name);
            ::alarm(30);
            // fd works as a success flag: -1 for failure, any other value for success. The
            // working-folder and mapped cases set it to 0 rather than to a real descriptor.
            int fd = -1;
            switch (hold) {
            case Hold::OpenFile:
                fd = ::open(file.c_str(), O_RDONLY);
                break;
            case Hold::WorkingFolder:
                fd = ::chdir(file.c_str()) == 0 ? 0 : -1;
                break;
            case Hold::MappedFile: {
                const int m = ::open(file.c_str(), O_RDONLY);
                // Maps the first 4096 bytes only when open succeeded. The files made in SetUp hold
                // 8192 bytes, so the whole mapping lies inside the file.
                void* p = m < 0 ? MAP_FAILED : ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, m, 0);
                if (m >= 0) {
                    ::close(m); // the mapping alone holds it
                }
                fd = p == MAP_FAILED ? -1 : 0;
                break;
            }
            }
            // If the hold failed, the child still answers, with 'n', so the parent's EXPECT fails
            // instead of hanging.
            const char answer = fd >= 0 ? 'y' : 'n';
            [[maybe_unused]] ssize_t w = ::write(ready[1], &answer, 1);
            // The child closes its own copy of the release write end before reading. Otherwise
            // read would never see end of file, and only the alarm would end the child.
            char c;
            ::close(release_[1]);
            // Blocks until the parent closes release_[1], when read returns 0. If that never
            // happens, the 30-second alarm's SIGALRM ends the child by its default action.
            [[maybe_unused]] ssize_t r = ::read(release_[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        // Starts as 'n' so that a failed or short read counts as a refusal.
        char answer = 'n';
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        ::close(ready[0]);
    }
    // Closing the write end wakes the child, which then calls _exit(0). waitpid reaps it, so no
    // holder from this child outlives the object.
    ~Child() {
        ::close(release_[1]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    int pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

// A linear search by PID. It returns a pointer into holders, which stays valid only while that
// vector lives, or nullptr when the PID is absent.
const ProcessHolder* find(const std::vector<ProcessHolder>& holders, int pid) {
    for (const auto& h : holders) {
        if (h.pid == pid) {
            return &h;
        }
    }
    return nullptr;
}

class HolderScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name holds a space, so the scan is tested on paths that need no splitting on
        // blanks.
        folder = prefix.root() + "/volume with space";
        ::mkdir(folder.c_str(), 0755);
        ::mkdir((folder + "/sub").c_str(), 0755);
        file = folder + "/sub/data.bin";
        // 8192 bytes, enough to back the 4096-byte mapping that a MappedFile child makes.
        std::ofstream(file) << std::string(8192, 'x');
        other = prefix.root() + "/elsewhere.bin";
        std::ofstream(other) << std::string(8192, 'y');
    }
    testsupport::TempPrefix prefix;
    std::string folder, file, other;
};

TEST_F(HolderScanTest, ChildrenHoldingSomethingUnderTheFolderAreNamed) {
    // how is the word expected in the holder's how list; nullptr means the child must not be
    // reported at all.
    const struct {
        Child::Hold hold;
        bool inFolder;
        const char* name;
        const char* how;
    } cases[] = {
        {Child::Hold::OpenFile, true, "zt-openfile", "file"},
        {Child::Hold::WorkingFolder, true, "zt-workdir", "folder"},
        {Child::Hold::MappedFile, true, "zt-mapped", "mapped"},
        {Child::Hold::OpenFile, false, "zt-outside", nullptr},
    };
    for (const auto& c : cases) {
        // Working-folder cases chdir into folder/sub or the prefix root; the others open file or
        // other. For example, zt-outside opens elsewhere.bin beside the folder, which the test
        // expects to go unreported.
        const std::string target = c.hold == Child::Hold::WorkingFolder
                                       ? (c.inFolder ? folder + "/sub" : prefix.root())
                                       : (c.inFolder ? file : other);
        // A new child for each case, destroyed at the end of the iteration (also on continue), so
        // each scan sees only one of these children.
        Child child(c.hold, target, c.name);
        HolderQuery query;
        // The folder is given with a trailing slash; the cases expect matches under it all the
        // same.
        query.folders = {folder + "/"};
        const auto holders = scanHolders(query);
        const ProcessHolder* h = find(holders, child.pid());
        if (c.how == nullptr) {
            EXPECT_EQ(h, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(h->name, c.name);
        // A holder may list several ways of holding; only the presence of the expected one is
        // checked.
        EXPECT_NE(std::find(h->how.begin(), h->how.end(), c.how), h->how.end()) << c.name;
        // The text must contain, for example, "zt-openfile (PID 1234)", with the child's real PID.
        EXPECT_NE(platform::describeHolders(holders).find(std::string(c.name) + " (PID " +
                                                          std::to_string(child.pid()) + ")"),
                  std::string::npos);
    }
}

TEST_F(HolderScanTest, ADeviceNumberFindsFilesOnThatFileSystem) {
    Child child(Child::Hold::OpenFile, file, "zt-bydevice");
    struct stat st {};
    // st_dev is the device number of the file system that holds the child's open file.
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    HolderQuery query;
    query.devices = {st.st_dev};
    EXPECT_NE(find(scanHolders(query), child.pid()), nullptr);
    // The test expects this other device number to match none of the child's holds.
    query.devices = {::makedev(4095, 4095)};
    EXPECT_EQ(find(scanHolders(query), child.pid()), nullptr);
}

// A /proc tree as files: links to what each process holds, and its memory map.
TEST_F(HolderScanTest, ProcTreeAsFiles) {
    // A directory standing in for /proc, passed as scanHolders' second argument.
    const std::string proc = prefix.root() + "/proc";
    // Makes <pid>/fd and a comm file ending in a newline, as the kernel writes it. Making proc
    // again on later calls fails harmlessly, with its result ignored.
    auto process = [&](int pid, const std::string& comm) {
        const std::string base = proc + "/" + std::to_string(pid);
        ::mkdir(proc.c_str(), 0755);
        ::mkdir(base.c_str(), 0755);
        ::mkdir((base + "/fd").c_str(), 0755);
        std::ofstream(base + "/comm") << comm << "\n";
        return base;
    };
    std::string p = process(100, "editor");
    // The link target ends in " (deleted)", as /proc shows for an unlinked file. PID 100 is still
    // expected as a "file" holder of a path under folder.
    ASSERT_EQ(::symlink((file + " (deleted)").c_str(), (p + "/fd/7").c_str()), 0);
    p = process(200, "player");
    // The mapped path lies under folder and contains a space. No such file exists, so only the
    // path text in the map line can match.
    std::ofstream(p + "/maps") << "7f00-7f10 r--s 00000000 08:11 1234 " << folder
                               << "/song one.mp3\n";
    p = process(300, "shell");
    // Neither the root link nor fd 0 (pointing at other) lies under folder, so shell is expected
    // to be left out.
    ASSERT_EQ(::symlink("/", (p + "/root").c_str()), 0); // everybody's root: not a holder
    ASSERT_EQ(::symlink(other.c_str(), (p + "/fd/0").c_str()), 0);
    p = process(400, "partition-tool");
    // Matched through query.nodes by the device node path, not by a folder.
    ASSERT_EQ(::symlink("/dev/sdz", (p + "/fd/3").c_str()), 0);
    p = process(500, "indexer");
    // Its paths lie outside folder. The maps device field is hexadecimal, so 08:21 is major 8,
    // minor 0x21, which query.devices names below.
    std::ofstream(p + "/maps") << "7f00-7f10 r--p 00000000 fd:03 99 /usr/lib/libc.so.6\n"
                               << "7f20-7f30 r--p 00000000 08:21 77 /somewhere/else\n"
                               << "7f40-7f50 rw-p 00000000 00:00 0 [heap]\n";
    ::mkdir((proc + "/self").c_str(), 0755); // not a process number: passed over

    HolderQuery query;
    query.folders = {folder};
    query.nodes = {"/dev/sdz"};
    query.devices = {::makedev(8, 0x21)};
    const auto holders = scanHolders(query, proc);
    // Four holders, for PIDs 100, 200, 400 and 500; shell and the self folder are passed over. The
    // checks expect them in ascending PID order.
    ASSERT_EQ(holders.size(), 4u);
    EXPECT_EQ(holders[0].pid, 100);
    EXPECT_EQ(holders[0].how, std::vector<std::string>{"file"});
    EXPECT_EQ(holders[1].name, "player");
    EXPECT_EQ(holders[1].how, std::vector<std::string>{"mapped"});
    EXPECT_EQ(holders[2].name, "partition-tool");
    EXPECT_EQ(holders[3].name, "indexer"); // by the device number of its map
}

TEST(VolumeHolders, DescribedInOneParagraph) {
    platform::VolumeHolders h;
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.describe(), "");
    h.mountPoints = {"/media/me/VELMO", "/srv/x"};
    // onlyMounted holds while mount points are set but no processes or others are.
    EXPECT_TRUE(h.onlyMounted());
    EXPECT_EQ(h.describe(), "Mounted at \"/media/me/VELMO\", \"/srv/x\".");
    h.processes = {{42, "bash", {"folder"}}, {43, "vlc", {"file", "mapped"}}};
    EXPECT_FALSE(h.onlyMounted());
    // The parts are joined in a fixed order: mount points, then processes as "name (PID n)", each
    // part ending in a full stop.
    EXPECT_EQ(h.describe(), "Mounted at \"/media/me/VELMO\", \"/srv/x\". In use by bash (PID "
                            "42), vlc (PID 43).");
    h.mountPoints.clear();
    h.others = {"dm-0"};
    // With no mount points, that sentence is dropped and "Held by" follows the processes.
    EXPECT_EQ(h.describe(), "In use by bash (PID 42), vlc (PID 43). Held by dm-0.");
}

} // namespace
