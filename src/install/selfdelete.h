#pragma once
// A copy of the program running from the temporary folder removes its own file after it has
// ended, through the batch file "_uninsep.bat" in the temporary folder.
#include <string>

namespace install {

// The batch's text for a program path: three lines, CR LF each, nothing after them. False when
// it would not fit 1000 bytes.
bool selfDeleteBatchText(const std::string& programPath, std::string& text);

// Writes the batch for the running program file and starts it. Failures are silent. Returns
// whether the batch was started.
bool WriteSelfDeleteBatch();

} // namespace install
