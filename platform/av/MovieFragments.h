#pragma once
// A movie written in fragments (a header without samples, then fragment after fragment, each
// with its own index) that was cut short — its writer killed, or out of disk — ends in a fragment
// that is only partly there, which a reader meets as an error. Cutting the file after its last
// whole fragment leaves a movie that reads to its end.

#include <string>

namespace av {

// Cuts the fragmented movie at `path` after its last whole fragment (a file that is whole is left
// as it is). False, with the file untouched, when it is no fragmented movie (no header before its
// first fragment, a box that makes no sense) or cannot be cut.
bool trimToWholeFragments(const std::string& path);

}  // namespace av
