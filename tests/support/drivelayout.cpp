/*
 * Makes emulated drives for tests. Each image is created, plugged into the drive map, and laid out
 * through an OperationRunner driven by a scripted front end.
 */
#include "support/drivelayout.h"

#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "operations/operationrunner.h"
#include "platform/drivemap.h"
#include "support/scriptedfrontend.h"

namespace testsupport {

char plugNewDrive(const std::string& imagePath, const std::string& driveId, std::uint32_t megabytes,
                  std::string& error) {
    emulator::CreateOptions options;
    // Megabytes become 512-byte sectors. For example, 64 gives 131072.
    options.sectors = std::uint64_t(megabytes) * 2048;
    options.driveId = driveId;
    if (!emulator::EmulatedDrive::create(imagePath, options, error)) {
        return 0;
    }
    // A letter of 0 means plugging failed and error has been set. The drive map is installed only
    // after a success.
    const char letter = platform::DriveMap::plugEmulated(imagePath, 0, error);
    if (letter != 0) {
        platform::installDriveMap();
    }
    return letter;
}

int layOutDrive(char letter, std::uint32_t secureMb, const std::string& password,
                const std::string& hint) {
    device::DriveContext drive;
    drive.driveLetter = letter;
    drive.selected = 1;
    operations::OperationState state(operations::Variant::MainWindow);
    state.devices.count = 1;
    ScriptedFrontEnd ui;
    operations::OperationRunner runner(drive, state, ui);
    // With zero settle seconds the runner does not wait after operations.
    runner.setSettleSeconds(0);
    device::OpenDevice(drive);
    // Each step runs only when the previous one returned 0. The device is closed whatever the
    // result.
    int result = runner.RefreshZoneState(operations::Operation::None);
    if (result == 0) {
        result = runner.IdentifySizes();
    }
    if (result == 0) {
        state.current = operations::Operation::Resize;
        runner.input().secureMb = secureMb;
        runner.input().password = password;
        runner.input().hint = hint;
        result = runner.RunOperation();
    }
    device::CloseDevice(drive);
    return result;
}

} // namespace testsupport
