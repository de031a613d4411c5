#pragma once
// One topic of the community tab: its id, title, icon and the key its topic list is asked by.

#include "base/Json.h"

#include <cstdint>
#include <string>

class GVSectionHeaderModel {
public:
    int32_t tag = 0;  // "id"
    std::string name;
    std::string flag;
    std::string flagPath;  // icon address
    std::string mark;      // the key of the topic's own list

    // From one topic object; missing, null or mistyped members read as empty.
    static GVSectionHeaderModel fromJson(const base::Json& topic);
};
