/*
 * Adds four script verbs for publishing demos. Two set the upload up: the uploader's part size,
 * and what the store does with parts, set through its admin address. Two wait for the outcome on
 * the publish page in front, halted or finished, and print the part counts the uploader last
 * announced. registerPublishDemoVerbs starts listening for that announcement once, for the life of
 * the process.
 */
#include "publish/PublishDemoVerbs.h"

#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/URL.h"
#include "common/MovieFileName.h"
#include "common/VideoAddress.h"
#include "db/DBManager.h"
#include "net/HttpRequest.h"
#include "publish/SharePageViewController.h"
#include "publish/VideoUploadToQiniu.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

namespace {

using Runner = automation::ScriptRunner;
using Args = std::vector<std::string>;

// Follows the key window's tab bar to its selected navigation stack. It returns the top page only
// if that is the publish page; any missing link gives null.
std::shared_ptr<SharePageViewController> sharePageInFront() {
    auto window = ui::Application::shared().keyWindow();
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(window ? window->rootViewController() : nullptr);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabs ? tabs->selectedViewController() : nullptr);
    return std::dynamic_pointer_cast<SharePageViewController>(nav ? nav->topViewController() : nullptr);
}

// What the store did with the last upload attempt, as the uploader announced its end.
struct UploadParts {
    // Zero until the first announcement. uploadHalted reports held plus sent as what the store
    // holds out of count.
    int count = 0, held = 0, sent = 0;
};
// One instance for the process, written by the observer in registerPublishDemoVerbs and read by
// the two outcome verbs.
UploadParts& lastUploadParts() {
    static UploadParts parts;
    return parts;
}

std::string partsText(const UploadParts& parts) {
    // Gives "1 part", or "3 parts" for a count of 3.
    return std::to_string(parts.count) + (parts.count == 1 ? " part" : " parts");
}

bool parseSeconds(const Args& a, size_t index, double& seconds) {
    // An absent argument keeps the caller's default; a given one must be a number above zero. With
    // a = {"T"} and index 1 the default stays, while "0" or "x" fail.
    return a.size() <= index || (Runner::parseNumber(a[index], seconds) && seconds > 0);
}

// The whole body of a GET, or nothing when the answer is not a 200.
std::optional<std::string> download(const std::string& url) {
    auto request = net::HttpRequest::create(url);
    request->setRequestMethod(net::Method::Get);
    request->setTimeOutSeconds(30);
    request->startSynchronous();
    // Any status other than 200 counts as no body, as does a request error.
    if (request->error() || request->responseStatusCode() != 200) return std::nullopt;
    return request->responseString();
}

std::string storeFault(Runner&, const Args& a) {
    double parts = 0;
    // PARTS defaults to 0 and is cut to an int before it is sent, so 2.7 goes as 2.
    if (a.empty() || a.size() > 2 || (a.size() == 2 && !Runner::parseNumber(a[1], parts)))
        return "expects \"drop\"|\"stall\"|\"none\" [PARTS]";
    // The mode word is not checked here. It is escaped and passed on, and the store takes it or
    // answers with something other than 200.
    std::string url = base::Settings::shared().get("CloudUploadBaseURL") + "__admin/fault?store=" +
                      base::percentEscape(a[0]) + "&parts=" + std::to_string(int(parts));
    auto request = net::HttpRequest::create(url);
    request->setTimeOutSeconds(10);
    request->startSynchronous();
    if (request->error() || request->responseStatusCode() != 200)
        return "the stand-in store did not take the fault (is the stand-in server started with --admin?)";
    return "";
}

// The uploader's part size, so that a short demo recording spans several parts.
std::string uploadPartSize(Runner&, const Args& a) {
    double bytes = 0;
    // Accepts 1 byte up to 2^32 bytes; a fraction is cut, so 1.5 gives 1.
    if (a.size() != 1 || !Runner::parseNumber(a[0], bytes) || bytes < 1 || bytes > double(uint64_t(1) << 32))
        return "expects BYTES";
    // A freshly built config, so every other setting keeps its default rather than its current
    // value.
    net::CloudUploadConfig config;
    config.partSize = uint64_t(bytes);
    VideoUploadToQiniu::instance().setUploadConfig(config);
    return "";
}

std::string uploadHalted(Runner& r, const Args& a) {
    double seconds = 60;
    if (a.size() > 1 || !parseSeconds(a, 0, seconds)) return "expects at most SECONDS";
    auto page = sharePageInFront();
    if (!page) return "no publish page in front";
    // The key comes with the registration, in the same turn as the upload's start.
    const bool halted = base::RunLoop::main().runUntil(
        [&] { return !page->videoKey().empty() && VideoUploadToQiniu::instance().uploadsInFlight() == 0; }, seconds);
    // Both tests are needed, because no upload in flight is also true before registration has
    // started one.
    if (!halted) return "the upload did not stop in time";
    r.driver().settle();
    // Once the upload has stopped, a hidden tipsBg is read as the upload having been confirmed,
    // which fails this verb.
    if (page->tipsBg()->isHidden()) return "the upload was confirmed after all";
    const UploadParts parts = lastUploadParts();
    r.out() << "upload halted at " << page->progressView()->displayedText() << ", the store holding "
            << parts.held + parts.sent << " of " << partsText(parts) << "\n";
    return "";
}

std::string uploaded(Runner& r, const Args& a) {
    double seconds = 120;
    // The title is required; the wait defaults to 120 seconds.
    if (a.empty() || a.size() > 2 || !parseSeconds(a, 1, seconds)) return "expects \"TITLE\" [SECONDS]";
    // Success closes the publish page, so the page's absence from the front is the signal to go
    // on.
    if (!base::RunLoop::main().runUntil([] { return !sharePageInFront(); }, seconds))
        return "the publish page did not close in time";
    r.driver().settle();
    // The title maps to a file under documents/video. An empty path means no file name formed for
    // it, which is reported below as no such recording.
    const std::string path =
        MovieFileName::pathIn(base::files::join(base::Sandbox::documents(), "video"), a[0]);
    auto rows = DBManager::instance().initWithDBName("myDATABASE")
                    .doQueryAllWithTableColumnListConditionMap("localVideos", {}, {{"originPath", path}});
    if (path.empty() || rows.empty()) return "no recording is named " + a[0];
    const DBRow& row = rows.front();
    // "1" is the only value taken as uploaded.
    if (row.at("uploadSeccuss") != "1") return "the recording is not marked uploaded";
    const std::string key = row.at("videokey");
    const auto file = base::files::readFile(path);
    const std::string address = VideoAddress::streamURL(key);
    // Downloads only when the key gives an address; either read failing ends the check.
    const auto stored = address.empty() ? std::nullopt : download(address);
    if (!file || !stored) return "the file or its stored object cannot be read";
    // Compares the whole file with the whole stored object, byte for byte.
    if (*file != *stored) return "the stored object differs from the file";
    const UploadParts parts = lastUploadParts();
    r.out() << "uploaded " << path << " as " << key << ", " << stored->size() << " bytes, identical; the last run sent "
            << parts.sent << " of " << partsText(parts) << ", the store held " << parts.held << "\n";
    return "";
}

}  // namespace

void registerPublishDemoVerbs(automation::ScriptRunner& runner) {
    // Static, so registering a second time adds no second observer, and the observer lasts for the
    // life of the process.
    static const auto observer = base::NotificationCenter::defaultCenter().addObserver(
        kuploadFinishNotification, nullptr, [](const base::Notification& n) {
            // Only announcements whose object is 0 are recorded; any other leaves the last counts
            // as they were.
            if (n.object.toInt() != 0) return;
            auto count = [&](const char* key) {
                auto it = n.userInfo.find(key);
                // A missing key reads as 0.
                return it == n.userInfo.end() ? 0 : int(it->second.toInt());
            };
            lastUploadParts() = {count("partCount"), count("partsHeld"), count("partsSent")};
        });
    runner.registerVerb("uploadpartsize", uploadPartSize);
    runner.registerVerb("storefault", storeFault);
    runner.registerVerb("uploadhalted", uploadHalted);
    runner.registerVerb("uploaded", uploaded);
}
