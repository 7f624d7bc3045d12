#pragma once
// One run of a command: its words, the options shared by every command (--json, --yes), the
// parsing of drive letters and sizes, and the one-sentence error report.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {

class Invocation {
public:
    Invocation(std::string command, std::vector<std::string> words, bool json, bool yes);

    const std::string& command() const { return command_; }
    bool json() const { return json_; }
    bool yes() const { return yes_; }

    // Splits the words into positional arguments and options. `valued` options take the next
    // word (or "--name=value"); `flags` take none. False (with the error reported) for anything
    // else.
    bool parse(const std::set<std::string>& valued, const std::set<std::string>& flags = {});
    const std::vector<std::string>& positional() const { return positional_; }
    bool has(const std::string& option) const { return options_.count(option) != 0; }
    std::optional<std::string> option(const std::string& name) const;

    // Expects exactly `count` positional words; otherwise reports the usage.
    bool expectPositional(std::size_t count);

    // Reports an error in one sentence on standard error and returns `code`.
    int fail(int code, const std::string& sentence) const;
    // Reports a usage error with the command's usage line.
    int usage(const std::string& sentence) const;

private:
    std::string command_;
    std::vector<std::string> words_;
    bool json_;
    bool yes_;
    std::vector<std::string> positional_;
    std::map<std::string, std::string> options_;
};

// "E", "E:", "e:" -> 'E'. Letters C to Z.
bool parseLetter(const std::string& text, char& letter);
// A size in bytes: digits with an optional unit K, M, G, T (powers of 1024; "KiB", "MB" and
// the like are taken alike) or none (bytes).
bool parseSize(const std::string& text, std::uint64_t& bytes);
// A whole number within [0, max].
bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value);
// Text as a JSON string literal.
std::string jsonString(const std::string& text);

} // namespace cli
