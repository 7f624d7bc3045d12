#pragma once
// What tells a reader that files changed since it last looked, without reading them: their
// identity, size and change times. Only files that have been quiet for a while give a stamp: a
// file system records times in ticks, so two writes close together may leave the same times, and
// a stamp taken then could hide the second.
#include <string>
#include <vector>

namespace platform {

// How long files must have been left alone before their stamp can be trusted.
inline constexpr long kQuietMilliseconds = 2000;

// The stamp of the files now; empty when one of them is missing or changed less than
// kQuietMilliseconds ago (or in the future), so that an empty stamp never matches.
std::string quietFileStamp(const std::vector<std::string>& paths);

} // namespace platform
