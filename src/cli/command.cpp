#include "cli/command.h"

#include <algorithm>
#include <map>

namespace cli {

namespace {

// Built on first use: registrations run during static initialisation, in any order.
std::map<std::string, Command>& table() {
    static std::map<std::string, Command> commands;
    return commands;
}

} // namespace

void Registry::add(Command command) {
    table()[command.name] = std::move(command);
}

const Command* Registry::find(const std::string& name) {
    auto it = table().find(name);
    return it == table().end() ? nullptr : &it->second;
}

std::vector<Command> Registry::all() {
    std::vector<Command> out;
    for (const auto& [name, command] : table()) {
        out.push_back(command);
    }
    return out;
}

} // namespace cli
