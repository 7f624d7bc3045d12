#pragma once
// What each operation's outcome says: the tabbed dialog's information texts and message boxes,
// and the main window's string-table messages (0 where it has none).
#include <string>

#include "operations/operation.h"

namespace operations {

struct OutcomeTexts {
    std::string success;
    std::string failure;
    std::string failureBox; // empty: no message box
    std::string failureCaption;
    int mainWindowSuccess = 0;
    int mainWindowFailure = 0;
};

OutcomeTexts outcomeTexts(Operation op);

} // namespace operations
