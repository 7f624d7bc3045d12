/*
 * Serves SCSI READ(10) and WRITE(10) for tests from an image file, reopening the file for each
 * command. Write protection, off-line media and counted write failures are switched through atomic
 * fields. makeFatImage sizes a sparse file, optionally writes a partition sector, and runs
 * mkfs.fat through runTool. mtools and fsckClean run the checking tools on the result. TempFolder
 * supplies scratch folders that are removed on destruction.
 */
#include "support/fatimage.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

ImageEndpoint::ImageEndpoint(std::string imagePath) : path_(std::move(imagePath)) {}

// Fixed-format sense data: the key goes in byte 2 and the ASC in byte 12. The length is 8 bytes
// plus the additional 10, giving 18, trimmed to the caller's capacity.
void ImageEndpoint::refuse(platform::ScsiExchange& x, std::uint8_t key, std::uint8_t asc) {
    x.status = 2; // CHECK CONDITION
    std::memset(x.sense, 0, sizeof x.sense);
    x.sense[0] = 0x70; // current error, fixed format
    x.sense[2] = key;
    x.sense[7] = 10; // additional length
    x.sense[12] = asc;
    x.senseLength = std::min<std::uint8_t>(18, x.senseCapacity);
    x.transferred = 0;
}

bool ImageEndpoint::execute(platform::ScsiExchange& x) {
    // Clears the outputs first, so refused or failed commands report no data.
    x.status = 0;
    x.senseLength = 0;
    x.transferred = 0;
    std::uint8_t op = x.cdb[0];
    // Off-line is checked before the opcode, so even TEST UNIT READY reports NOT READY.
    if (offline) {
        refuse(x, 0x02, 0x3A); // NOT READY, medium not present
        return true;
    }
    if (op == 0x00) // TEST UNIT READY
        return true;
    if (op != 0x28 && op != 0x2A) {
        refuse(x, 0x05, 0x20); // ILLEGAL REQUEST, invalid command
        return true;
    }
    // The CDB is big-endian: bytes 2 to 5 hold the LBA and bytes 7 and 8 the count. For example,
    // LBA 00 00 08 00 is 2048, and count 00 10 is 16 sectors, or 8192 bytes.
    std::uint32_t lba =
        static_cast<std::uint32_t>(x.cdb[2]) << 24 | x.cdb[3] << 16 | x.cdb[4] << 8 | x.cdb[5];
    std::uint32_t count = static_cast<std::uint32_t>(x.cdb[7]) << 8 | x.cdb[8];
    std::uint64_t bytes = std::uint64_t{count} * 512;
    // Refuses a transfer larger than the caller's buffer.
    if (bytes > x.dataLength) {
        refuse(x, 0x05, 0x24); // invalid field in CDB
        return true;
    }
    // A file that cannot be opened returns false, a transport failure, rather than sense data.
    int fd = ::open(path_.c_str(), op == 0x28 ? O_RDONLY : O_RDWR);
    if (fd < 0)
        return false;
    off_t size = ::lseek(fd, 0, SEEK_END);
    // Checked against the file's current size. For a 1 MiB image of 2048 sectors, LBA 2047 with
    // count 1 passes, while count 2 is refused.
    if (std::uint64_t{lba} * 512 + bytes > static_cast<std::uint64_t>(size)) {
        ::close(fd);
        refuse(x, 0x05, 0x21); // logical block address out of range
        return true;
    }
    if (op == 0x2A) {
        if (writeProtected) {
            ::close(fd);
            refuse(x, 0x07, 0x27); // DATA PROTECT, write protected
            return true;
        }
        // Reading -1 never fails, 0 refuses every write, and n above 0 lets n more writes pass.
        // writes counts only the writes that get past these checks.
        long left = writesBeforeFailure.load();
        if (left == 0) {
            ::close(fd);
            refuse(x, 0x03, 0x0C); // MEDIUM ERROR, write error
            return true;
        }
        if (left > 0)
            writesBeforeFailure = left - 1;
        ++writes;
    }
    ssize_t n = op == 0x28 ? ::pread(fd, x.data, bytes, static_cast<off_t>(lba) * 512)
                           : ::pwrite(fd, x.data, bytes, static_cast<off_t>(lba) * 512);
    ::close(fd);
    // A short pread or pwrite is reported as a transport failure.
    if (n != static_cast<ssize_t>(bytes))
        return false;
    x.transferred = static_cast<std::uint32_t>(bytes);
    return true;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zentrik-fat-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so pattern becomes the new folder's path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Read-only files and folders made by a test must not stop the clean-up.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The error_code overloads keep the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

std::string FatImage::mtoolsImage() const {
    // A volume that starts at sector 0 is handed to mtools as the bare path.
    return volumeSector == 0 ? path : path + "@@" + std::to_string(volumeOffset());
}

int runTool(const std::vector<std::string>& argv, std::string* output) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    pid_t pid = ::fork();
    // In the child, stdout and stderr both go to the pipe. If exec fails, exit 127 is what the
    // parent sees.
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reads until end of file. The parent has closed its write end, so end of file comes once the
    // child's copies of the pipe are closed.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output)
        *output = text;
    // Returns -1 for a child killed by a signal, and also when the pipe cannot be made.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FatImage makeFatImage(const std::string& path, int fatBits, std::uint32_t sizeMiB, bool partitioned,
                      std::uint32_t sectorsPerCluster) {
    FatImage image;
    image.path = path;
    // Sector 2048 is 1 MiB into the image.
    image.volumeSector = partitioned ? 2048 : 0;
    std::uint64_t totalSectors = std::uint64_t{sizeMiB} * 2048;
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        // Sizes the file by writing one zero byte at the last offset. For example, 16 MiB puts it
        // at 16777215.
        f.seekp(static_cast<std::streamoff>(totalSectors * 512 - 1));
        f.put(0);
    }
    std::uint64_t volumeSectors = totalSectors - image.volumeSector;
    if (partitioned) {
        // One partition entry at 1BEh: type 0Eh (FAT16 LBA) or 0Ch (FAT32 LBA), from sector 2048.
        std::vector<std::uint8_t> mbr(512, 0);
        std::uint8_t* e = mbr.data() + 446;
        e[4] = fatBits == 32 ? 0x0C : 0x0E;
        auto put32 = [](std::uint8_t* p, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put32(e + 8, image.volumeSector);
        // The partition covers everything from the volume start to the end of the image.
        put32(e + 12, static_cast<std::uint32_t>(volumeSectors));
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.write(reinterpret_cast<const char*>(mbr.data()), 512);
    }
    std::vector<std::string> argv = {"mkfs.fat",    "-F", std::to_string(fatBits),
                                     "--invariant", "-n", "VELMO"};
    if (sectorsPerCluster)
        argv.insert(argv.end(), {"-s", std::to_string(sectorsPerCluster)});
    // Places the volume at the partition's start sector and records the same count as hidden
    // sectors.
    if (partitioned)
        argv.insert(argv.end(), {"--offset=" + std::to_string(image.volumeSector), "-h",
                                 std::to_string(image.volumeSector)});
    argv.push_back(path);
    // Worked example: a partitioned 16 MiB image has 32768 - 2048 = 30720 volume sectors, which is
    // 15360 blocks.
    argv.push_back(std::to_string(volumeSectors / 2)); // blocks of 1 KiB
    std::string output;
    if (runTool(argv, &output) != 0)
        throw std::runtime_error("mkfs.fat failed: " + output);
    return image;
}

int mtools(const FatImage& image, const std::string& tool, std::vector<std::string> arguments,
           std::string* output) {
    std::vector<std::string> argv = {tool, "-i", image.mtoolsImage()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runTool(argv, output);
}

bool fsckClean(const FatImage& image, std::string* output) {
    std::string path = image.path;
    TempFolder scratch;
    // Copies the partition's volume into a scratch file, because fsck.fat is given no offset.
    if (image.volumeSector != 0) {
        // fsck.fat reads a volume from its start: give it the volume alone.
        auto all = readHostFile(image.path);
        std::vector<std::uint8_t> volume(
            all.begin() + static_cast<std::ptrdiff_t>(image.volumeOffset()), all.end());
        path = scratch.path() + "/volume.img";
        writeHostFile(path, volume);
    }
    std::string text;
    // The -n flag makes no changes. Exit status 0 is taken as clean.
    int status = runTool({"fsck.fat", "-n", "-V", path}, &text);
    if (output)
        *output = text;
    return status == 0;
}

std::vector<std::uint8_t> readHostFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void writeHostFile(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

} // namespace testsupport
