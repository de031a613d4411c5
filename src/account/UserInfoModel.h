#pragma once
// The profile as the server gave it; every field empty until the details arrive.

#include "base/Json.h"

#include <string>

struct UserInfoModel {
    std::string avatar;
    std::string nickname;
    std::string sex;  // "男" or "女"
    std::string address;
    std::string mobile;
    std::string qq;
    std::string email;

    // The details of a code-9 reply's "data". Servers give numbers for some texts and the sex as
    // 1 or 0, as a number or as text; a missing or null value reads as empty.
    static UserInfoModel fromDetail(const base::Json& data);
};
