#pragma once
// The game (or life scene) a recording is published under: its name and its icon's address.

#include <string>

struct GameName {
    std::string name;
    std::string iconUrl;
};
