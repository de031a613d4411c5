#pragma once
// The signed-in user, kept in the standard user defaults for the whole app: "user_islogin" and
// the member's "user_id", "user_name", "user_nickname" and "user_avatar" from a sign-in reply.
// Every page that receives a sign-in reply (codes 5 and 6) stores it here.

#include "net/ServerReply.h"

class SignedInUser {
public:
    // Stores the reply's member and YES when the server said yes and named the member (a non-empty
    // "data"."id"); anything else leaves the defaults as they were and answers false. The sex the
    // reply carries is not kept; a missing or null name, nickname or avatar removes its key.
    static bool storeSignInReply(const ServerReply& reply);
    // A sign-in request that got no reply: nobody is signed in.
    static void storeSignInFailed();
    // Log-out: the empty text under the four member keys and NO.
    static void signOut();

    static bool isLogin();
    static std::string userId();

    static constexpr const char* kIsLoginKey = "user_islogin";
    static constexpr const char* kIdKey = "user_id";
    static constexpr const char* kNameKey = "user_name";
    static constexpr const char* kNicknameKey = "user_nickname";
    static constexpr const char* kAvatarKey = "user_avatar";
};
