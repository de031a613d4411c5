#pragma once
// The table of request codes: every exchange with the maker's server, its path under
// ServiceBaseURL and whether it is sent at once or through the serial queue.

#include "base/URL.h"

#include <cstdint>
#include <string>

enum RequestCode : int32_t {
    kRequestVideoMark = 1,            // register a recording, get its key and upload token (queued)
    kRequestUploadResult = 2,         // tell the server the upload succeeded (queued)
    kRequestUploadCover = 3,          // cover image of an uploaded video
    kRequestUpdateVersion = 4,        // version check
    kRequestPhoneLogin = 5,           // sign-in with a phone number (queued)
    kRequestSocialLogin = 6,          // sign-in with a social account (queued)
    kRequestVerifyCodeSend = 7,       // text a verification code (queued)
    kRequestVerifyCodeCheck = 8,      // check a verification code (queued)
    kRequestMemberDetail = 9,         // profile details
    kRequestUploadAvatar = 10,        // new avatar picture
    kRequestFinishMemberInfo = 11,    // save profile fields
    kRequestSearchAssociate = 12,     // search suggestions
    kRequestHotKeywords = 13,         // hot search words
    kRequestSearchByTime = 14,        // search results, newest first
    kRequestSearchByFlower = 15,      // search results, most flowers first
    kRequestGameAssociate = 16,       // game names matching a word
    kRequestGameList = 17,            // game or life names of a kind
    kRequestAuthorVideoList = 18,     // the signed-in user's cloud videos
    kRequestDisplayVideo = 19,        // delete a cloud video
    kRequestTopics = 20,              // community topics with their videos and the banner
    kRequestHomeDaily = 21,           // community daily videos
    kRequestTopicVideoList = 22,      // the videos of one topic
    kRequestLaunchImage = 23,         // launch posters
};

constexpr int32_t kFirstRequestCode = 1;
constexpr int32_t kLastRequestCode = 23;

// The path of a code under ServiceBaseURL ("" for an unknown code).
const char* requestPath(int32_t code);
// YES for the codes sent through the serial queue.
bool isQueuedRequest(int32_t code);

// ServiceBaseURL, the code's path and, when `query` has items, "?" and "key=value" pairs joined by
// "&" in the given order, each value percent-escaped as UTF-8 on its own.
std::string requestURL(int32_t code, const base::QueryItems& query = {});
