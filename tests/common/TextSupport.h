// The launcher's text type beside the standard one, for tests: comparisons
// and printing in failure messages.
#pragma once

#include <ostream>
#include <string>

#include "platform/AnsiText.h"

namespace Platform {

inline std::string Std(const AnsiText& text) { return std::string(text.c_str(), text.size()); }
inline AnsiText Ansi(const std::string& text) { return AnsiText(text.data(), text.size()); }
inline bool operator==(const AnsiText& left, const std::string& right) { return Std(left) == right; }
inline bool operator==(const std::string& left, const AnsiText& right) { return left == Std(right); }
inline std::ostream& operator<<(std::ostream& stream, const AnsiText& text) { return stream << '"' << Std(text) << '"'; }

}  // namespace Platform
