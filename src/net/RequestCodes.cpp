/*
 * Holds the request codes as an array indexed by the code itself, and answers path, queueing and
 * full-address questions from it. Every code outside 1 to 23 reads as unknown.
 */
#include "net/RequestCodes.h"

#include "base/Settings.h"

namespace {

// One row: the path under ServiceBaseURL, and whether the code goes through the serial queue.
struct Entry {
    const char* path;
    bool queued;
};

// Index 0 is a blank row, so kTable[code] lines up with codes 1 to 23. A new code needs its row at
// the same position as its enum value.
constexpr Entry kTable[] = {
    {"", false},
    {"home/video/doVideoMark202.html", true},
    {"home/video/qiniuTokenPass202.html", true},
    {"home/video/uploadPicQiniu.html", false},
    {"home/index/updateVersion.html", false},
    {"home/member/login.html", true},
    {"home/member/login.html", true},
    {"home/member/msgRequestNew.html", true},
    {"home/member/verifyCodeNew.html", true},
    {"home/member/detailNew.html", false},
    {"home/member/uploadAvatar.html", false},
    {"home/member/finishMemberInfo.html", false},
    {"home/search/associate.html", false},
    {"home/Search/keyWordListNew.html", false},
    {"home/search/searchVideo.html", false},
    {"home/search/searchVideo.html", false},
    {"home/search/associateNew.html", false},
    {"home/search/associate201.html", false},
    {"home/video/authorVideoList.html", false},
    {"home/video/displayVideo.html", false},
    {"home/index/trvaTopicV.html", false},
    {"home/video/homeDaily.html", false},
    {"home/recommend/topicList.html", false},
    {"home/index/launchImage.html", false},
};

}  // namespace

const char* requestPath(int32_t code) {
    // The range test keeps kTable from being read out of bounds.
    if (code < kFirstRequestCode || code > kLastRequestCode) return "";
    return kTable[code].path;
}

bool isQueuedRequest(int32_t code) {
    return code >= kFirstRequestCode && code <= kLastRequestCode && kTable[code].queued;
}

std::string requestURL(int32_t code, const base::QueryItems& query) {
    // For an unknown code requestPath gives "", so the result is the bare base URL plus any query.
    std::string url = base::Settings::shared().get("ServiceBaseURL") + requestPath(code);
    if (!query.empty()) url += "?" + base::buildQuery(query);
    return url;
}
