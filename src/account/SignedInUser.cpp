#include "account/SignedInUser.h"

#include "base/UserDefaults.h"

bool SignedInUser::storeSignInReply(const ServerReply& reply) {
    // A refusal must not leave the flag set without a member: pages would act as member "".
    // Only a text or a whole number names one; a true would read as member "1".
    const base::Json& id = base::json::member(reply.dataObject(), "id");
    const bool namesMember =
        id.is_string() ? !id.get_ref<const std::string&>().empty() : id.is_number_integer() || id.is_number_unsigned();
    if (!reply.result() || !namesMember) return false;
    auto& defaults = base::UserDefaults::standard();
    const std::pair<const char*, const char*> fields[] = {
        {"id", kIdKey}, {"name", kNameKey}, {"nickname", kNicknameKey}, {"avatar", kAvatarKey}};
    for (const auto& [field, key] : fields) {
        if (base::json::has(reply.dataObject(), field))
            defaults.setString(key, reply.dataText(field));
        else
            defaults.removeObject(key);
    }
    defaults.setBool(kIsLoginKey, true);
    defaults.synchronize();
    return true;
}

void SignedInUser::storeSignInFailed() {
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool(kIsLoginKey, false);
    defaults.synchronize();
}

void SignedInUser::signOut() {
    auto& defaults = base::UserDefaults::standard();
    for (const char* key : {kIdKey, kNameKey, kNicknameKey, kAvatarKey}) defaults.setString(key, "");
    defaults.setBool(kIsLoginKey, false);
    defaults.synchronize();
}

bool SignedInUser::isLogin() {
    return base::UserDefaults::standard().boolForKey(kIsLoginKey);
}

std::string SignedInUser::userId() {
    return base::UserDefaults::standard().stringForKey(kIdKey).value_or("");
}
