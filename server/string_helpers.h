#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vm::cloud {

// Frees a string's buffer: assigning an empty string or clear() keeps its capacity.
inline void release(std::string& s) { std::string().swap(s); }

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

} // namespace vm::cloud
