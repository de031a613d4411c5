#pragma once
// The one way a name typed by the user or sent by the server becomes a movie's file name in a
// folder of ours. A name is a title without ".mov"; it must stay a single entry of that folder:
// empty, ".", "..", a "/" or a NUL anywhere are refused, and the name with ".mov" must fit the
// file system's 255 bytes. Moving checks the target before it touches anything and never
// replaces a file, so two rows can never come to name one movie; callers write their row only
// after a move that succeeded.

#include <string>

class MovieFileName {
public:
    static constexpr const char* kExtension = ".mov";
    static constexpr size_t kMaxFileNameBytes = 255;

    enum class Verdict { Ok, Empty, NotAName, TooLong };
    static Verdict check(const std::string& title);
    // title + ".mov", or empty when the title is refused.
    static std::string fileName(const std::string& title);
    // folder/title.mov, or empty when the title is refused.
    static std::string pathIn(const std::string& folder, const std::string& title);

    enum class MoveResult {
        Moved,      // the movie is at `newPath` now
        SameName,   // the movie already has that name: nothing was done
        Refused,    // the title cannot be a file name (see check)
        Taken,      // another file has that name
        Failed,     // the move itself failed; the movie stays where it was
    };
    // Moves the movie at `from` to `folder`/title.mov.
    static MoveResult moveInto(const std::string& from, const std::string& folder, const std::string& title,
                               std::string* newPath = nullptr);
};
