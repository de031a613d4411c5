/*
 * Builds a profile from a detail reply's data, reading each field as text; the sex becomes 男 for
 * "1" or "男" and 女 for anything else, empty included.
 */
#include "account/UserInfoModel.h"

UserInfoModel UserInfoModel::fromDetail(const base::Json& data) {
    using base::json::text;
    UserInfoModel m;
    m.avatar = text(data, "avatar");
    m.nickname = text(data, "nickname");
    const std::string sex = text(data, "sex");
    m.sex = sex == "1" || sex == "男" ? "男" : "女";
    m.address = text(data, "address");
    m.mobile = text(data, "mobile");
    m.qq = text(data, "qq");
    m.email = text(data, "email");
    return m;
}
