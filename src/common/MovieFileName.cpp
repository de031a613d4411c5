/*
 * Checks a title as one file name, builds its ".mov" name and path only from an Ok check, and
 * moves a movie under that name after confirming nothing is already there.
 */
#include "common/MovieFileName.h"

#include "base/FileManager.h"

#include <cstring>

MovieFileName::Verdict MovieFileName::check(const std::string& title) {
    if (title.empty()) return Verdict::Empty;
    // A NUL inside the std::string would cut the path short once it reaches the system, so it is
    // refused.
    if (title == "." || title == ".." || title.find('/') != std::string::npos ||
        title.find('\0') != std::string::npos)
        return Verdict::NotAName;
    // Bytes, not characters: a 251-byte title plus ".mov" is exactly 255 and passes, 252 bytes is
    // TooLong.
    if (title.size() + std::strlen(kExtension) > kMaxFileNameBytes) return Verdict::TooLong;
    return Verdict::Ok;
}

std::string MovieFileName::fileName(const std::string& title) {
    return check(title) == Verdict::Ok ? title + kExtension : std::string();
}

std::string MovieFileName::pathIn(const std::string& folder, const std::string& title) {
    const std::string name = fileName(title);
    return name.empty() ? std::string() : base::files::join(folder, name);
}

MovieFileName::MoveResult MovieFileName::moveInto(const std::string& from, const std::string& folder,
                                                  const std::string& title, std::string* newPath) {
    const std::string target = pathIn(folder, title);
    if (target.empty()) return MoveResult::Refused;
    if (target == from) return MoveResult::SameName;
    if (base::files::exists(target)) return MoveResult::Taken;
    // files::move never replaces, so a file that appears in between still makes the move fail.
    if (!base::files::move(from, target)) return base::files::exists(target) ? MoveResult::Taken : MoveResult::Failed;
    if (newPath) *newPath = target;
    return MoveResult::Moved;
}
