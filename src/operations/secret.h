#pragma once
// Passwords live in memory only while a command needs them; these wipe them afterwards so that
// no copy lingers in freed memory.
#include <cstddef>
#include <string>
#include <tuple>

namespace operations {

void wipeBytes(void* data, std::size_t size);
void wipe(std::string& text);

// Wipes the strings it is given when it goes out of scope.
template <class... Strings> class WipeOnExit {
public:
    explicit WipeOnExit(Strings&... strings) : strings_(strings...) {}
    ~WipeOnExit() {
        std::apply([](auto&... s) { (wipe(s), ...); }, strings_);
    }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::tuple<Strings&...> strings_;
};

} // namespace operations
