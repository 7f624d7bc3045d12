#pragma once
// Password hints between the terminal (UTF-8) and the drive (40 bytes). The drive keeps the
// hint as the program on Windows wrote it: one byte a character in the Windows ANSI code page
// (1252), so "é" is one of the 40. Characters that code page does not have are refused, and
// control characters read from a drive are shown escaped, never sent raw to the terminal.
#include <optional>
#include <string>

namespace cli {

inline constexpr std::size_t kHintBytes = 40;

// The hint's bytes for the drive; nothing when the text is not UTF-8, holds a control character
// or one code page 1252 does not have (`refused` then names it), or is longer than 40.
std::optional<std::string> hintForDrive(const std::string& utf8, std::string& refused);

// The drive's hint bytes (up to the first zero) as UTF-8 text for a terminal: control
// characters and bytes the code page leaves undefined as \xNN, a backslash as \\.
std::string hintForTerminal(const std::string& bytes);

// The drive's hint bytes as a JSON string literal: every character as itself or \uXXXX.
std::string hintForJson(const std::string& bytes);

} // namespace cli
