#pragma once
// Diagnostics to stderr. Never pass bodies, tokens or secrets here.

#include <string>

namespace base::log {

enum class Level { Debug, Info, Warning, Error };
void setLevel(Level level);
void write(Level level, const std::string& message);
inline void debug(const std::string& m) { write(Level::Debug, m); }
inline void info(const std::string& m) { write(Level::Info, m); }
inline void warning(const std::string& m) { write(Level::Warning, m); }
inline void error(const std::string& m) { write(Level::Error, m); }

}  // namespace base::log
