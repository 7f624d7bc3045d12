#pragma once
// The messages for the failure kinds the drive reports in its status block.

namespace device {

// String resources of a failure kind's two lines; second is 0 for a one-line message.
struct DriveFailureText {
    int first;
    int second;
};

DriveFailureText driveFailureText(int kind);

// Bitmaps of the error form of the skinned message.
inline constexpr int kErrorTitleBitmap = 428;
inline constexpr int kErrorIconBitmap = 442;

} // namespace device
