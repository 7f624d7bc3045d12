#pragma once
// The user operations on the target drive, the two front-end variants, and the step numbers a
// run passes through (shown in the no-response report, so a support call can tell where the
// drive stopped answering).
#include <cstdint>

namespace operations {

// One byte naming the operation. Login, change password, write-protect on/off, resize and
// logoff are at the same time the ids of the drive commands that carry them.
enum class Operation : std::uint8_t {
    None = 0,
    Login = 1,
    ChangePassword = 2,
    WriteProtectOn = 4,
    WriteProtectOff = 5,
    Resize = 7,
    Logoff = 9,
    Format = 10,
    FactoryDefault = 14,
    BootDisk = 176,
    Eject = 244, // set while the eject runs, so the periodic refresh keeps off the drive
};

// A request or run that sent nothing: refused by a rule (the drive held by another run, a
// write-protected drive), or the user said no or cancelled.
inline constexpr int kNotRun = 1;

// Which window a run serves where the two differ (rounding, order of steps, report style).
enum class Variant {
    MainWindow,       // the compact skinned window: skinned messages, string-table texts
    OperationsDialog, // the tabbed dialog: system message boxes and its information text
};

// The last step a run reached.
namespace step {
inline constexpr int kIdle = 0;
inline constexpr int kPrepareSecureErase = 20;
inline constexpr int kSecureErase = 21;
inline constexpr int kFormatCurrentZone = 22;
inline constexpr int kMakeBootable = 23;
inline constexpr int kBlockRefused = 24;
inline constexpr int kCommandSent = 25;
inline constexpr int kZonesCleared = 26;
inline constexpr int kZoneTablesWritten = 27;
inline constexpr int kFileSystemsWritten = 28;
inline constexpr int kCommitLayout = 29;
inline constexpr int kStatusAfterFailure = 30;
inline constexpr int kMediaOffline = 41;
inline constexpr int kFirstUnitReady = 42;
inline constexpr int kMediaOnline = 43;
inline constexpr int kSecondUnitReady = 44;
inline constexpr int kZoneStateRead = 50;
inline constexpr int kFlushCache = 52;
} // namespace step

} // namespace operations
