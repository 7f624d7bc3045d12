/*
 * Maps each operation to the texts that report its outcome, one aggregate per case. The six values
 * fill OutcomeTexts in field order: success text, failure text, failure box, box caption, then the
 * main window's success and failure string ids.
 */
#include "operations/outcometexts.h"

namespace operations {

OutcomeTexts outcomeTexts(Operation op) {
    switch (op) {
    case Operation::Login:
        // Login, the two write-protect operations and Logoff carry no main-window ids and no
        // failure box.
        return {"Login to secure partition is completed", "Login Command FAILED", "", "", 0, 0};
    case Operation::ChangePassword:
        return {"Password is Changed", "Change Password Command FAILED", "", "", 493, 0};
    case Operation::WriteProtectOn:
        return {"Media is now Locked", "Lock Media Command FAILED", "", "", 0, 0};
    case Operation::WriteProtectOff:
        return {"Media is now unLocked", "Unlock Media Command FAILED", "", "", 0, 0};
    case Operation::Resize:
        return {"Disk is resized", "Resize Disk Command FAILED", "", "", 491, 0};
    case Operation::Logoff:
        return {"Logoff to public partition is completed", "Logoff Command FAILED", "", "", 0, 0};
    // Only Format, FactoryDefault and BootDisk carry a failure box, its caption and a main-window
    // failure id.
    case Operation::Format:
        return {"Format is completed",
                "Format FAILED",
                "Format Fail, Please unplug the Velmo Drive, reconnect it and try again.",
                "Zentrik - Format FAIL",
                490,
                486};
    case Operation::FactoryDefault:
        return {"Factory Default is restored",
                "Restore to factory default FAILED",
                "Restore to Factory Default Fail, Please unplug the Velmo Drive, reconnect it and "
                "try again.",
                "Zentrik - Restore to Factory Default FAIL",
                492,
                488};
    case Operation::BootDisk:
        return {"freeDos Boot Disk is created",
                "Create Boot Disc FAILED",
                "Create Boot disc Fail, Please unplug the Velmo Drive, reconnect it and try again.",
                "Zentrik - Create BOOT DISC FAIL",
                489,
                487};
    // Any other operation, None included, gets empty texts and zero ids.
    default:
        return {};
    }
}

} // namespace operations
