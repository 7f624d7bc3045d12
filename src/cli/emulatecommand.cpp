// zentrikctl emulate: emulated drives: create, plug in, unplug, list, and set faults for tests.
#include <iostream>
#include <sys/stat.h>

#include "cli/command.h"
#include "cli/invocation.h"
#include "emulator/emulateddrive.h"
#include "emulator/identity.h"
#include "platform/drivemap.h"
#include "platform/emulatedmount.h"
#include "platform/volumeholders.h"

namespace {

using cli::Invocation;

// A drive id from the image's path, so that drives created one after another differ.
std::string defaultDriveId(const std::string& path) {
    // Hashes the path one byte at a time (xor, then multiply, wrapping at 32 bits). 10000000 +
    // hash % 90000000 always lies between 10000000 and 99999999, so the id is "VD" and eight
    // digits. The same path always gives the same id.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : path) {
        hash = (hash ^ c) * 16777619u;
    }
    return "VD" + std::to_string(10000000 + hash % 90000000);
}

// The drive map keeps one line per letter: a path with a line break or another control
// character would break it (or add a line of its own).
bool pathFitsTheMap(const std::string& path) {
    // Bytes 0x00 to 0x1F and 0x7F are refused; bytes from 0x80 up, as in UTF-8 paths, pass.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// Checks the size, the path and the options, and refuses a path that exists; only then are the
// image and its state written.
int create(Invocation& in) {
    if (!in.parse({"size", "firmware", "id"}) || !in.expectPositional(2)) {
        return cli::kBadUsage;
    }
    // positional()[0] is the word "create", so PATH is the second word.
    const std::string path = in.positional()[1];
    auto size = in.option("size");
    if (!size) {
        return in.usage("the size of the disk is missing (--size, for example --size 2G)");
    }
    std::uint64_t bytes = 0;
    // The size must divide into whole sectors: 1000 bytes is refused, while 64M (67108864 bytes,
    // 131072 sectors) passes.
    if (!cli::parseSize(*size, bytes) || bytes % 512 != 0) {
        return in.usage("'" + *size +
                        "' is not a size in whole 512-byte sectors (for example 64M or 2G)");
    }
    // The program lays out disks of 5 MB (one step of the size slider) and more, up to the
    // 2 TiB that 32-bit sector numbers reach.
    constexpr std::uint64_t kSmallest = 5ull * 1024 * 1024 + 512;
    // 2^32 sectors of 512 bytes is 2 TiB. The smallest size is one sector more than 5 MiB, which
    // is 10241 sectors.
    constexpr std::uint64_t kLargest = 0x100000000ull * 512;
    if (bytes < kSmallest || bytes > kLargest) {
        return in.usage("'" + *size + "' is not a size the program can lay out: give 6M to 2T");
    }
    if (!pathFitsTheMap(path)) {
        return in.usage("the image's path holds a line break or another control character");
    }
    struct stat st {};
    // Anything already at the path, file or folder, is refused, so create never overwrites.
    if (::stat(path.c_str(), &st) == 0) {
        return in.fail(cli::kFailed, path + " already exists");
    }
    emulator::CreateOptions options;
    options.sectors = bytes / 512;
    // Defaults are filled in before validation, so a default firmware or id goes through the same
    // checks as a given one.
    options.firmware = in.option("firmware").value_or("3.02.000");
    options.driveId = in.option("id").value_or(defaultDriveId(path));
    if (!emulator::validFirmware(options.firmware)) {
        return in.usage("the firmware version must look like 3.02.000");
    }
    if (!emulator::validDriveId(options.driveId)) {
        return in.usage("the drive id must be 1 to 10 printable characters without spaces");
    }
    std::string error;
    // The summary that follows gives MB as (sectors - 1) / 2048, so a 64M disk of 131072 sectors
    // shows as 63 MB.
    if (!emulator::EmulatedDrive::create(path, options, error)) {
        return in.fail(cli::kFailed, error);
    }
    // MB as status and the windows count them: the last sector / 2048.
    std::cout << "Created " << path << ": " << options.sectors << " sectors ("
              << (options.sectors - 1) / 2048 << " MB), firmware " << options.firmware
              << ", drive id " << options.driveId << "." << std::endl;
    return cli::kDone;
}

// Maps PATH to a letter (--letter, or the next free one) with `map` and prints the letter.
int mapToLetter(Invocation& in, char (*map)(const std::string&, char, std::string&)) {
    // letter stays 0 when --letter is absent, which tells map to take the next free letter. map
    // returns 0, with error filled in, when it cannot map.
    if (!in.parse({"letter"}) || !in.expectPositional(2)) {
        return cli::kBadUsage;
    }
    char letter = 0;
    if (auto text = in.option("letter"); text && !cli::parseLetter(*text, letter)) {
        return in.usage("'" + *text + "' is not a drive letter (give it as E, E: or e:)");
    }
    // The path is checked before map is called, because a control character would break the drive
    // map's one-line-per-letter layout.
    if (!pathFitsTheMap(in.positional()[1])) {
        return in.usage("the path holds a line break or another control character");
    }
    std::string error;
    char got = map(in.positional()[1], letter, error);
    if (got == 0) {
        return in.fail(cli::kFailed, error);
    }
    std::cout << got << ":" << std::endl;
    return cli::kDone;
}

// plug and cdrom differ only in the DriveMap function that records the letter.
int plug(Invocation& in) {
    return mapToLetter(in, &platform::DriveMap::plugEmulated);
}

// A host folder shown as a CD-ROM drive: the product CD, for example.
int cdrom(Invocation& in) {
    return mapToLetter(in, &platform::DriveMap::mapCdRom);
}

// The image behind an emulated drive's letter, or the exit code after reporting.
int imageOf(Invocation& in, const std::string& text, std::string& image) {
    // Returns kDone with image set only when the text is a letter mapped to an emulated drive.
    // Every other outcome has already been reported, and image is left unchanged.
    char letter = 0;
    if (!cli::parseLetter(text, letter)) {
        return in.usage("'" + text + "' is not a drive letter (give it as E, E: or e:)");
    }
    auto entry = platform::DriveMap::find(letter);
    if (!entry || entry->kind != platform::DriveKind::Emulated) {
        return in.fail(cli::kFailed, std::string("drive ") + letter + ": is not an emulated drive");
    }
    image = entry->target;
    return cli::kDone;
}

// unplug looks the letter up itself instead of calling imageOf, because it also takes CD-ROM
// folders, which imageOf refuses.
int unplug(Invocation& in) {
    if (!in.parse({}) || !in.expectPositional(2)) {
        return cli::kBadUsage;
    }
    char letter = 0;
    if (!cli::parseLetter(in.positional()[1], letter)) {
        return in.usage("'" + in.positional()[1] +
                        "' is not a drive letter (give it as E, E: or e:)");
    }
    // Emulated drives and folders shown as CD-ROM drives are the letters this command maps.
    auto entry = platform::DriveMap::find(letter);
    if (!entry || (entry->kind != platform::DriveKind::Emulated &&
                   entry->kind != platform::DriveKind::CdRom)) {
        return in.fail(cli::kFailed, std::string("drive ") + letter +
                                         ": is neither an emulated drive nor a CD-ROM folder");
    }
    std::string error;
    if (!platform::DriveMap::unplug(letter, error)) {
        return in.fail(cli::kFailed, error);
    }
    return cli::kDone;
}

// Power-cycles the emulated drive through its image; the letter's entry in the drive map is left
// as it is.
int replug(Invocation& in) {
    if (!in.parse({}) || !in.expectPositional(2)) {
        return cli::kBadUsage;
    }
    std::string image;
    if (int rc = imageOf(in, in.positional()[1], image); rc != cli::kDone) {
        return rc;
    }
    std::string error;
    if (!emulator::EmulatedDrive(image).powerCycle(error)) {
        return in.fail(cli::kFailed, error);
    }
    return cli::kDone;
}

// The zone an emulated drive shows, mounted through FUSE for the file manager.
int mount(Invocation& in) {
    // Takes two or three words: "mount", the letter, and an optional folder.
    if (!in.parse({}) || (in.positional().size() != 2 && in.positional().size() != 3)) {
        return in.usage("emulate mount takes a drive letter and, if wanted, a folder");
    }
    std::string image;
    if (int rc = imageOf(in, in.positional()[1], image); rc != cli::kDone) {
        return rc;
    }
    char letter = 0;
    // imageOf has already accepted this text as a letter, so this parse succeeds; it runs only to
    // get the letter back.
    cli::parseLetter(in.positional()[1], letter);
    const std::string folder =
        in.positional().size() == 3 ? in.positional()[2] : platform::defaultMountFolder(letter);
    std::string error;
    if (!platform::mountEmulatedDrive(letter, folder, error)) {
        return in.fail(cli::kFailed, error);
    }
    std::cout << letter << ": is mounted at " << folder << std::endl;
    return cli::kDone;
}

int umount(Invocation& in) {
    if (!in.parse({}) || !in.expectPositional(2)) {
        return cli::kBadUsage;
    }
    std::string image;
    if (int rc = imageOf(in, in.positional()[1], image); rc != cli::kDone) {
        return rc;
    }
    // The mount is looked up by image, not by letter, so it is found whatever folder it was
    // mounted at.
    const auto mounted = platform::emulatedMount(image);
    if (!mounted) {
        return in.fail(cli::kFailed, "drive " + in.positional()[1] + " is not mounted");
    }
    std::string error;
    if (!platform::unmountFolder(mounted->mountPoint, error)) {
        return in.fail(cli::kFailed, error);
    }
    return cli::kDone;
}

// Lists CD-ROM folders and emulated drives in drive-map order and skips other kinds. With --json
// the entries form one array, "[]" when there are none; as text, an empty map prints nothing.
int list(Invocation& in) {
    if (!in.parse({}) || !in.expectPositional(1)) {
        return cli::kBadUsage;
    }
    bool first = true;
    if (in.json()) {
        std::cout << "[";
    }
    for (const auto& e : platform::DriveMap::entries()) {
        if (e.kind == platform::DriveKind::CdRom) {
            // Folders shown as CD-ROM drives are listed too, so that a script finds its own.
            if (in.json()) {
                std::cout << (first ? "" : ",\n ")
                          << "{\"letter\":" << cli::jsonString(std::string(1, e.letter))
                          << ",\"path\":" << cli::jsonString(e.target) << ",\"cdrom\":true}";
            } else {
                std::cout << e.letter << ": " << e.target << " (CD-ROM folder)\n";
            }
            // first is cleared only after an entry is printed, so a skipped kind never adds a
            // stray comma.
            first = false;
            continue;
        }
        if (e.kind != platform::DriveKind::Emulated) {
            continue;
        }
        emulator::DriveState s;
        std::string error;
        // A drive whose state cannot be read is still listed: as present:false in JSON, or with
        // the read error in the text output.
        bool readable = emulator::EmulatedDrive(e.target).readState(s, error);
        if (in.json()) {
            std::cout << (first ? "" : ",\n ")
                      << "{\"letter\":" << cli::jsonString(std::string(1, e.letter))
                      << ",\"path\":" << cli::jsonString(e.target)
                      << ",\"present\":" << (readable ? "true" : "false");
            if (readable) {
                // unsigned() makes zoneCount print as a number even if its type is a one-byte
                // integer.
                std::cout << ",\"sectors\":" << s.sectors
                          << ",\"firmware\":" << cli::jsonString(s.firmware)
                          << ",\"id\":" << cli::jsonString(s.driveId)
                          << ",\"zoneCount\":" << unsigned(s.zoneCount);
            }
            std::cout << "}";
        } else if (readable) {
            // Uses the same MB rule as create: (sectors - 1) / 2048.
            std::cout << e.letter << ": " << e.target << " (" << (s.sectors - 1) / 2048
                      << " MB, firmware " << s.firmware << ", id " << s.driveId << ")\n";
        } else {
            std::cout << e.letter << ": " << e.target << " (missing: " << error << ")\n";
        }
        first = false;
    }
    std::cout << (in.json() ? "]\n" : "") << std::flush;
    return cli::kDone;
}

int fault(Invocation& in) {
    // Options that take a value come first, then the flag --clear. Every number is parsed and
    // bounded before the state is touched, so a bad value leaves the drive's faults as they were.
    if (!in.parse(
            {"no-answer", "no-answer-ms", "check-condition", "short", "fail-write", "slow-erase"},
            {"clear"}) ||
        !in.expectPositional(2)) {
        return cli::kBadUsage;
    }
    std::string image;
    if (int rc = imageOf(in, in.positional()[1], image); rc != cli::kDone) {
        return rc;
    }
    // Check every value before anything changes.
    emulator::Faults faults;
    std::optional<std::uint32_t> eraseMs;
    bool clear = in.has("clear");
    // An absent option returns true and leaves out at 0. Only a present value that does not parse
    // or exceeds max reports usage and returns false.
    auto number = [&](const char* name, std::uint64_t max, std::uint64_t& out) {
        auto text = in.option(name);
        if (!text) {
            return true;
        }
        if (!cli::parseNumber(*text, max, out)) {
            in.usage("--" + std::string(name) + " takes a whole number up to " +
                     std::to_string(max));
            return false;
        }
        return true;
    };
    std::uint64_t noAnswer = 0, noAnswerMs = 0, shortCount = 0, slow = 0;
    // The || chain stops at the first bad option, so only one usage message is printed.
    if (!number("no-answer", 1000000, noAnswer) || !number("no-answer-ms", 3600000, noAnswerMs) ||
        !number("short", 1000000, shortCount) || !number("slow-erase", 3600000, slow)) {
        return cli::kBadUsage;
    }
    std::uint64_t checkId = 0, checkCount = 0;
    // Takes ID or ID:COUNT: "42:3" gives id 42 and count 3, and without a colon the count stays 0.
    // An id of 0 is refused.
    if (auto text = in.option("check-condition")) {
        std::string id = *text, count;
        if (auto colon = text->find(':'); colon != std::string::npos) {
            id = text->substr(0, colon);
            count = text->substr(colon + 1);
        }
        if (!cli::parseNumber(id, 255, checkId) || checkId == 0 ||
            (!count.empty() && !cli::parseNumber(count, 1000000, checkCount))) {
            return in.usage("--check-condition takes a command id from 1 to 255, and :COUNT if "
                            "only so many commands are to be refused");
        }
    }
    std::optional<std::uint32_t> failWrite;
    bool clearFailWrite = false;
    // "none" clears the failing sector and a number up to 0xFFFFFFFF sets it; without --fail-write
    // the sector is left as it is.
    if (auto text = in.option("fail-write")) {
        std::uint64_t sector = 0;
        if (*text == "none") {
            clearFailWrite = true;
        } else if (cli::parseNumber(*text, 0xFFFFFFFFull, sector)) {
            failWrite = static_cast<std::uint32_t>(sector);
        } else {
            return in.usage("--fail-write takes a sector number, or none");
        }
    }
    std::string error;
    // modify gives the lambda the drive's state to change in place. The resulting faults and erase
    // time are copied out, so the report shows the whole state afterwards, not just what changed.
    bool ok = emulator::EmulatedDrive(image).modify(
        [&](emulator::DriveState& s) {
            // --clear resets the faults first, so other options in the same call set their values
            // on the cleared state. eraseMs lies outside faults, so --clear keeps it.
            if (clear) {
                s.faults = emulator::Faults{};
            }
            // Each field changes only when its option was given; has is true for an option that
            // takes a value as well.
            if (in.has("no-answer")) {
                s.faults.noAnswerCount = static_cast<std::uint32_t>(noAnswer);
            }
            if (in.has("no-answer-ms")) {
                s.faults.noAnswerMs = static_cast<std::uint32_t>(noAnswerMs);
            }
            if (in.has("short")) {
                s.faults.shortTransferCount = static_cast<std::uint32_t>(shortCount);
            }
            if (in.has("check-condition")) {
                s.faults.checkConditionId = static_cast<std::uint8_t>(checkId);
                s.faults.checkConditionCount = static_cast<std::uint32_t>(checkCount);
            }
            if (failWrite) {
                s.faults.failWriteSector = failWrite;
            } else if (clearFailWrite) {
                s.faults.failWriteSector.reset();
            }
            if (in.has("slow-erase")) {
                s.eraseMs = static_cast<std::uint32_t>(slow);
            }
            faults = s.faults;
            eraseMs = s.eraseMs;
        },
        error);
    if (!ok) {
        return in.fail(cli::kFailed, error);
    }
    // The JSON and text reports give the same values; a failWrite with no sector shows as null or
    // as "none".
    if (in.json()) {
        std::cout << "{\"noAnswer\":" << faults.noAnswerCount
                  << ",\"noAnswerMs\":" << faults.noAnswerMs
                  << ",\"checkCondition\":{\"id\":" << unsigned(faults.checkConditionId)
                  << ",\"count\":" << faults.checkConditionCount
                  << "},\"short\":" << faults.shortTransferCount << ",\"failWrite\":"
                  << (faults.failWriteSector ? std::to_string(*faults.failWriteSector) : "null")
                  << ",\"secureEraseMs\":" << *eraseMs << "}" << std::endl;
        return cli::kDone;
    }
    std::cout << "no-answer " << faults.noAnswerCount << " (" << faults.noAnswerMs
              << " ms), check-condition " << unsigned(faults.checkConditionId) << ":"
              << faults.checkConditionCount << ", short " << faults.shortTransferCount
              << ", fail-write "
              << (faults.failWriteSector ? std::to_string(*faults.failWriteSector) : "none")
              << ", secure erase " << *eraseMs << " ms" << std::endl;
    return cli::kDone;
}

int runEmulate(Invocation& in) {
    // The subcommand is the first word; each parses the rest itself.
    Invocation peek = in;
    // The subcommand word is found with a copy, peek, parsed with every option any subcommand
    // takes, so that none is refused yet. Each subcommand then parses in with only its own
    // options, so an option meant for another subcommand is refused there.
    if (!peek.parse({"size", "firmware", "id", "letter", "no-answer", "no-answer-ms",
                     "check-condition", "short", "fail-write", "slow-erase"},
                    {"clear"}) ||
        peek.positional().empty()) {
        // With no subcommand word the user gets a usage message. A failed parse has already been
        // reported, so only the exit code is returned.
        return peek.positional().empty() ? in.usage("say what to do with emulated drives")
                                         : cli::kBadUsage;
    }
    const std::string& what = peek.positional()[0];
    // --json is refused for every subcommand except list and fault, the only two that write JSON.
    if (in.json() && what != "list" && what != "fault") {
        return in.usage("--json is not available for emulate " + what);
    }
    if (what == "create") {
        return create(in);
    }
    if (what == "plug") {
        return plug(in);
    }
    if (what == "cdrom") {
        return cdrom(in);
    }
    if (what == "unplug") {
        return unplug(in);
    }
    if (what == "replug") {
        return replug(in);
    }
    if (what == "list") {
        return list(in);
    }
    if (what == "mount") {
        return mount(in);
    }
    if (what == "umount") {
        return umount(in);
    }
    if (what == "fault") {
        return fault(in);
    }
    // Any other word gets a usage message.
    return in.usage("'" + what + "' is not something emulate does");
}

// The usage text holds one line per subcommand, joined by line breaks; the fault line runs on to a
// second line.
const cli::Registration registration{
    {"emulate",
     "emulate create PATH --size SIZE [--firmware X.YY.ZZZ] [--id TEXT]\n"
     "emulate plug PATH [--letter X]\n"
     "emulate cdrom FOLDER [--letter X]\n"
     "emulate unplug X\n"
     "emulate replug X\n"
     "emulate list [--json]\n"
     "emulate mount X [FOLDER]\n"
     "emulate umount X\n"
     "emulate fault X [--no-answer N] [--no-answer-ms MS] [--check-condition ID[:COUNT]]\n"
     "               [--short N] [--fail-write SECTOR|none] [--slow-erase MS] [--clear]",
     "Creates emulated drives, plugs them in and out, mounts their zone for the file manager "
     "and sets their faults for tests; shows a folder as a CD-ROM drive.",
     runEmulate}};

} // namespace
