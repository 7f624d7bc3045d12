/*
 * Splits one command's words into positional arguments and options and reports errors as a single
 * "zentrikctl: ..." sentence on standard error. It also holds the small parsers for drive letters,
 * whole numbers, sizes and JSON string literals. parse must run before positional, option, has or
 * expectPositional, and usage uses the first positional word that parse found to choose which form
 * of a multi-line usage to show.
 */
#include "cli/invocation.h"

#include <cctype>
#include <cstdio>
#include <iostream>

namespace cli {

Invocation::Invocation(std::string command, std::vector<std::string> words, bool json, bool yes)
    : command_(std::move(command)), words_(std::move(words)), json_(json), yes_(yes) {}

bool Invocation::parse(const std::set<std::string>& valued, const std::set<std::string>& flags) {
    for (std::size_t i = 0; i < words_.size(); ++i) {
        const std::string& w = words_[i];
        // Only words longer than "--" count as options: "--" alone and single-dash words such as
        // "-x" go to the positional list.
        if (w.size() > 2 && w.compare(0, 2, "--") == 0) {
            std::string name = w.substr(2);
            std::optional<std::string> value;
            // The name is split at its first '=', so "--hint=" gives an empty value and
            // "--hint=a=b" gives "a=b".
            if (auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            if (valued.count(name)) {
                if (!value) {
                    if (i + 1 >= words_.size()) {
                        usage("the option --" + name + " needs a value");
                        return false;
                    }
                    // The next word is taken whatever it looks like, so "--secure-mb --hint" makes
                    // "--hint" the value.
                    value = words_[++i];
                }
                // A repeated option keeps its last value.
                options_[name] = *value;
            } else if (flags.count(name) && !value) {
                options_[name] = "";
            } else {
                usage("there is no option --" + name + " for '" + command_ + "'");
                return false;
            }
        } else {
            positional_.push_back(w);
        }
    }
    return true;
}

std::optional<std::string> Invocation::option(const std::string& name) const {
    auto it = options_.find(name);
    if (it == options_.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool Invocation::expectPositional(std::size_t count) {
    if (positional_.size() == count) {
        return true;
    }
    // Example: expectPositional(1) with no words gives "an argument is missing".
    usage(positional_.size() < count ? "an argument is missing" : "there are too many arguments");
    return false;
}

int Invocation::fail(int code, const std::string& sentence) const {
    std::string text = sentence;
    // Example: "the drive is busy" becomes "The drive is busy."; an empty sentence prints
    // "zentrikctl: " and nothing after it.
    if (!text.empty() && text.back() != '.') {
        text += '.';
    }
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    std::cerr << "zentrikctl: " << text << std::endl;
    return code;
}

int Invocation::usage(const std::string& sentence) const {
    const Command* c = Registry::find(command_);
    std::string text = sentence;
    if (c != nullptr) {
        // A group with several forms: the form of the word given first, if any.
        std::string form = c->usage;
        // Example: usage "grp add X\ngrp del X" with first word "del" gives wanted "grp del ",
        // which matches the second line. A line that is exactly "grp del" also matches, through
        // line + " ". With no match the text points to --help.
        if (form.find('\n') != std::string::npos) {
            form.clear();
            std::string wanted =
                command_ + " " +
                (positional_.empty() ? words_.empty() ? "" : words_[0] : positional_[0]) + " ";
            std::size_t start = 0;
            while (start < c->usage.size()) {
                std::size_t end = c->usage.find('\n', start);
                std::string line = c->usage.substr(
                    start, end == std::string::npos ? std::string::npos : end - start);
                if (line.rfind(wanted, 0) == 0 || line + " " == wanted) {
                    form = line;
                    break;
                }
                start = end == std::string::npos ? c->usage.size() : end + 1;
            }
        }
        text += form.empty() ? " (see zentrikctl --help)" : " (usage: zentrikctl " + form + ")";
    }
    return fail(kBadUsage, text);
}

bool parseLetter(const std::string& text, char& letter) {
    // Accepts "e", "E" or "e:"; "E:\" and "EE" are refused.
    if (text.empty() || text.size() > 2 || (text.size() == 2 && text[1] != ':')) {
        return false;
    }
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // A and B are refused.
    if (c < 'C' || c > 'Z') {
        return false;
    }
    letter = c;
    return true;
}

bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    // 20 digits is the most a 64-bit value can have, and leading zeros count toward that limit.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        std::uint64_t next = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Overflow wraps, so dividing back tells it apart. Example: v = 1844674407370955161 with
        // digit 6 wraps to 0, and 0 / 10 != v. This makes 18446744073709551615 the largest value
        // accepted.
        if (next / 10 != v) {
            return false;
        }
        v = next;
    }
    if (v > max) {
        return false;
    }
    value = v;
    return true;
}

bool parseSize(const std::string& text, std::uint64_t& bytes) {
    std::size_t digits = 0;
    // The number is the run of leading digits; "K" or "" leaves it empty, and parseNumber then
    // refuses it.
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        ++digits;
    }
    std::uint64_t number = 0;
    if (!parseNumber(text.substr(0, digits), ~0ull, number)) {
        return false;
    }
    std::string unit;
    // The unit is uppercased, so "mb", "MiB" and "m" are the same unit; every unit is a power of
    // 1024.
    for (char c : text.substr(digits)) {
        unit += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    int shift = 0;
    if (unit.empty() || unit == "B") {
        shift = 0;
    } else if (unit == "K" || unit == "KB" || unit == "KIB") {
        shift = 10;
    } else if (unit == "M" || unit == "MB" || unit == "MIB") {
        shift = 20;
    } else if (unit == "G" || unit == "GB" || unit == "GIB") {
        shift = 30;
    } else if (unit == "T" || unit == "TB" || unit == "TIB") {
        shift = 40;
    } else {
        return false;
    }
    // Example: with T (shift 40) the largest number is 2^24 - 1 = 16777215, so "16777216T" is
    // refused.
    if (shift > 0 && number > (~0ull >> shift)) {
        return false;
    }
    bytes = number << shift;
    return true;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                // Bytes from the drive are not UTF-8: each stands for the character of its value.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

} // namespace cli
