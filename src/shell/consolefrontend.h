#pragma once
// The front-end of the program while it has no windows: messages go to the terminal, and
// questions are asked there when the input is a terminal (else the second button is taken).
#include <cstdio>

#include "frontend/frontend.h"

namespace shell {

class ConsoleFrontEnd : public frontend::FrontEnd {
public:
    ConsoleFrontEnd(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}
    int showMessage(const frontend::SkinnedMessage& message) override;
    int messageBox(const frontend::SystemMessage& message) override;

private:
    bool ask(const char* first, const char* second);
    std::FILE* in_;
    std::FILE* out_;
};

} // namespace shell
