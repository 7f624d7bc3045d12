/*
 * Holds a registry tree of RegistryNode keyed by upper-cased names and converts it to and from a
 * line-based text form. serialize writes the header, then each non-root key in map order as a
 * "[path]" line followed by one "name"=hex(type):bytes line per value. parse reads that form into
 * a separate Hive and takes over its root only when every line succeeded. Lookups ignore case
 * because map keys are upper-cased, while nodes and values keep the spelling they were given.
 */
#include "platform/hive.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace platform {
namespace {

constexpr const char* kHeader = "ZENTRIK REGISTRY HIVE 1";

// Escapes the characters readEscaped treats as delimiters; the key path A\B is written as A\\B and
// read back as A\B.
std::string escapeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '\\' || c == '"' || c == ']')
            out += '\\';
        out += c;
    }
    return out;
}

void serializeNode(const RegistryNode& node, const std::string& path, std::ostringstream& out) {
    // The root itself gets no line, so values stored on it are not written, and parse has no line
    // that could hold them.
    if (!path.empty()) {
        out << '[' << escapeName(path) << "]\n";
        for (const auto& [key, value] : node.values) {
            // The type is written in decimal inside "hex(...)", and each byte as two lower-case
            // hex digits joined by commas: type 4, bytes 0x0A 0xFF give "=hex(4):0a,ff"; empty
            // data leaves nothing after the colon.
            out << '"' << escapeName(value.name) << "\"=hex(" << value.type << "):";
            char hex[4];
            for (std::size_t i = 0; i < value.data.size(); ++i) {
                std::snprintf(hex, sizeof hex, "%02x", value.data[i]);
                out << (i ? "," : "") << hex;
            }
            out << '\n';
        }
    }
    for (const auto& [key, child] : node.subkeys)
        serializeNode(*child, path.empty() ? child->name : path + "\\" + child->name, out);
}

// Reads an escaped name up to the unescaped `stop` character; `pos` is left after it.
bool readEscaped(const std::string& line, std::size_t& pos, char stop, std::string& out) {
    while (pos < line.size()) {
        char c = line[pos++];
        // A backslash is an escape only before one of the three escaped characters; any other
        // backslash is kept as written.
        if (c == '\\' && pos < line.size() &&
            (line[pos] == '\\' || line[pos] == '"' || line[pos] == ']')) {
            out += line[pos++];
        } else if (c == stop) {
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool parseValue(const std::string& line, RegistryValue& value) {
    // Starts past the opening quote.
    std::size_t pos = 1;
    if (!readEscaped(line, pos, '"', value.name))
        return false;
    const std::string tag = "=hex(";
    if (line.compare(pos, tag.size(), tag) != 0)
        return false;
    pos += tag.size();
    std::size_t close = line.find("):", pos);
    if (close == std::string::npos || close == pos)
        return false;
    std::uint64_t type = 0;
    for (std::size_t i = pos; i < close; ++i) {
        // The bound is checked before each digit and again after the loop: "4294967296" passes the
        // loop and fails the second check.
        if (!std::isdigit(static_cast<unsigned char>(line[i])) || type > 0xFFFFFFFFu)
            return false;
        type = type * 10 + static_cast<std::uint64_t>(line[i] - '0');
    }
    if (type > 0xFFFFFFFFu)
        return false;
    value.type = static_cast<std::uint32_t>(type);
    pos = close + 2;
    // Data must be exact pairs of hex digits with single commas between them: "0a,ff" gives two
    // bytes, while "a" and "0a," fail.
    while (pos < line.size()) {
        if (pos + 2 > line.size())
            return false;
        int high = hexDigit(line[pos]);
        int low = hexDigit(line[pos + 1]);
        if (high < 0 || low < 0)
            return false;
        value.data.push_back(static_cast<std::uint8_t>(high * 16 + low));
        pos += 2;
        if (pos < line.size()) {
            if (line[pos] != ',' || pos + 1 == line.size())
                return false;
            ++pos;
        }
    }
    return true;
}

} // namespace

Hive::Hive() : root_(std::make_unique<RegistryNode>()) {}

std::string Hive::upper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Empty segments are dropped, so "\A\\B\" splits into {"A", "B"} and "" into nothing, which makes
// find return the root.
std::vector<std::string> Hive::split(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

RegistryNode* Hive::find(const std::string& path) {
    RegistryNode* node = root_.get();
    for (const std::string& part : split(path)) {
        auto it = node->subkeys.find(upper(part));
        if (it == node->subkeys.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

// created is true when any level was new; a new node keeps the spelling of the part that created
// it.
RegistryNode* Hive::create(const std::string& path, bool& created) {
    created = false;
    RegistryNode* node = root_.get();
    for (const std::string& part : split(path)) {
        auto& slot = node->subkeys[upper(part)];
        if (!slot) {
            slot = std::make_unique<RegistryNode>();
            slot->name = part;
            created = true;
        }
        node = slot.get();
    }
    return node;
}

std::string Hive::serialize() const {
    std::ostringstream out;
    out << kHeader << '\n';
    serializeNode(*root_, "", out);
    return out.str();
}

bool Hive::parse(const std::string& text, std::string& error) {
    // Parsing into a separate Hive leaves this one unchanged on failure.
    Hive parsed;
    RegistryNode* current = nullptr;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool header = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto fail = [&] {
            // Lines count from 1, and at most 80 characters of the bad line are kept.
            error = "line " + std::to_string(number) + ": " + line.substr(0, 80);
            return false;
        };
        if (!header) {
            if (line != kHeader)
                return fail();
            header = true;
            continue;
        }
        if (line.empty())
            continue;
        if (line[0] == '[') {
            std::size_t pos = 1;
            std::string path;
            // "[]" or "[\]" splits to nothing and fails; a repeated key line reaches the same
            // node, so its values merge.
            if (!readEscaped(line, pos, ']', path) || pos != line.size() || split(path).empty())
                return fail();
            bool created = false;
            current = parsed.create(path, created);
        } else if (line[0] == '"') {
            RegistryValue value;
            // A value line before any key line fails.
            if (!current || !parseValue(line, value))
                return fail();
            std::string key = upper(value.name);
            // A later value with the same name in any case replaces the earlier one.
            current->values[key] = std::move(value);
        } else {
            return fail();
        }
    }
    // Reached only for empty text.
    if (!header) {
        error = "missing header";
        return false;
    }
    root_ = std::move(parsed.root_);
    return true;
}

} // namespace platform
