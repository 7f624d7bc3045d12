#pragma once
// One registry hive in memory and its file form. Keys and value names are matched without
// regard to letter case and keep the case they were created with; value data are kept as the
// exact bytes written, so a REG_SZ stored without a terminating zero stays without one.
//
// File form (text, one item a line):
//   ZENTRIK REGISTRY HIVE 1
//   [SOFTWARE\Corvane Software\ZenTrik]        every key, parents before children
//   "Local"=hex(1):31                          value: quoted name, type, data bytes in hex
// In names, '\' and '"' are escaped with a backslash.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct RegistryValue {
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct RegistryNode {
    std::string name;
    // Keyed by the upper-case name.
    std::map<std::string, RegistryValue> values;
    std::map<std::string, std::unique_ptr<RegistryNode>> subkeys;
};

class Hive {
public:
    Hive();

    // Replaces the content with the parsed text. On a malformed text returns false, sets
    // `error` to the line at fault and leaves the hive unchanged.
    bool parse(const std::string& text, std::string& error);
    std::string serialize() const;

    // The key at a path of '\'-separated names ("" is the hive's root); nullptr when missing.
    RegistryNode* find(const std::string& path);
    // Finds or creates the key and its missing parents. `created` tells whether it was new.
    RegistryNode* create(const std::string& path, bool& created);

    static std::string upper(const std::string& text);
    static std::vector<std::string> split(const std::string& path);

private:
    std::unique_ptr<RegistryNode> root_;
};

} // namespace platform
