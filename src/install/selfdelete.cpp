/*
 * Composes a batch text that deletes a given program file, then writes it as a new file in the
 * temporary folder and opens it through the shell. Each step of WriteSelfDeleteBatch stops at the
 * first failure and returns false.
 */
#include "install/selfdelete.h"

#include "install/fileops.h"
#include "platform/commandline.h"
#include "platform/process.h"
#include "platform/specialfolders.h"

namespace install {

bool selfDeleteBatchText(const std::string& programPath, std::string& text) {
    // The label and goto repeat del for as long as the file still exists, so the batch keeps
    // trying while the program holds its file.
    std::string batch = ":Repeat\r\ndel \"" + programPath + "\"\r\nif exist \"" + programPath +
                        "\" goto Repeat\r\n";
    if (batch.size() >= 1000)
        return false;
    text = batch;
    return true;
}

bool WriteSelfDeleteBatch() {
    std::string temp;
    if (!platform::getTempPath(temp))
        return false;
    std::string batchPath = temp + "_uninsep.bat";
    if (batchPath.size() > 259)
        return false;
    std::string program = platform::getModuleFileName();
    std::string text;
    if (program.empty() || !selfDeleteBatchText(program, text))
        return false;
    if (!files::writeNewFile(batchPath, text))
        return false;
    return platform::shellExecuteOpen(batchPath);
}

} // namespace install
