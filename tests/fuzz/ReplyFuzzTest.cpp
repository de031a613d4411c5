// Every page that handles a reply of the maker's server, fed the corpus of broken replies in
// tests/fuzz/replies (written by scripts/make-reply-corpus): its own code's file and the replies
// that break any code alike. Each reply is read exactly as the server client reads it and handed to
// the page that sent the request, while the page waits with the spinner. Under the sanitizers a
// crash, an overflow or a read past an end fails the run; besides, no reply may leave the spinner
// turning, and a sign-in is stored only from a plain yes that names a member.

#include "AppFixture.h"
#include "account/LoginViewController.h"
#include "account/PhoneLoginViewController.h"
#include "account/SignedInUser.h"
#include "base/Json.h"
#include "base/UserDefaults.h"
#include "common/NetActivityIndicator.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "ui/AlertView.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> corpusLines(const std::string& name) {
    std::ifstream in(std::string(VISTREL_SOURCE_DIR) + "/tests/fuzz/replies/" + name + ".jsonl", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string codeFile(int code) {
    return (code < 10 ? "0" : "") + std::to_string(code);
}

bool plainYes(const base::Json& reply) {
    if (!reply.is_object()) return false;
    auto result = reply.find("result");
    return result != reply.end() && ((result->is_boolean() && result->get<bool>()) ||
                                     (result->is_number_integer() && result->get<int64_t>() == 1));
}

bool namesMember(const base::Json& reply) {
    if (!reply.is_object()) return false;
    auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return false;
    auto id = data->find("id");
    if (id == data->end()) return false;
    if (id->is_string()) return !id->get<std::string>().empty();
    return id->is_number_integer() || id->is_number_unsigned();
}

class ReplyFuzzTest : public testsupport::AppTest {
protected:
    struct Handler {
        int code;
        // Opens the page that sends the request and answers for it.
        std::function<std::shared_ptr<HttpClientDelegate>()> open;
        // The page shows the spinner while it waits for this reply.
        bool waitsWithSpinner;
        // What must hold after the reply, besides surviving it.
        std::function<void(const base::Json& reply)> check;
    };

    void SetUp() override {
        AppTest::SetUp();
        launch();
    }

    // Feeds every reply of the code's file and of the common file to the handler.
    void feed(const Handler& handler) {
        auto page = handler.open();
        ASSERT_TRUE(page) << "no page for code " << handler.code;
        auto lines = corpusLines(codeFile(handler.code));
        ASSERT_FALSE(lines.empty()) << "no corpus for code " << handler.code;
        for (const auto& line : corpusLines("any")) lines.push_back(line);
        auto spinner = NetActivityIndicator::instance().activityIndicatorView();
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("code " + std::to_string(handler.code) + ", reply " + std::to_string(i + 1) + ": " +
                         lines[i].substr(0, 160));
            forgetSignIn();
            // Each reply starts from a page that waits for it, and nothing else.
            if (handler.waitsWithSpinner)
                NetActivityIndicator::instance().show();
            else
                NetActivityIndicator::instance().dismiss();
            const base::Json reply = HttpClient::replyJson(lines[i]);
            auto request = net::HttpRequest::create(server.baseURL());
            request->setTag(handler.code);
            page->requestFinished(request, handler.code, reply);
            driver.settle();
            if (handler.waitsWithSpinner) {
                EXPECT_FALSE(spinner->isAnimating());
            }
            if (handler.check) handler.check(reply);
            closeAlerts();
            if (HasFatalFailure()) return;
        }
    }

    static void forgetSignIn() {
        auto& defaults = base::UserDefaults::standard();
        for (const char* key : {SignedInUser::kIsLoginKey, SignedInUser::kIdKey, SignedInUser::kNameKey,
                                SignedInUser::kNicknameKey, SignedInUser::kAvatarKey})
            defaults.removeObject(key);
    }

    // A reply that opens an alert leaves it for the user; the next reply should not pile on it.
    void closeAlerts() {
        for (int guard = 0; guard < 8; ++guard) {
            auto alert = driver.findType<ui::AlertView>();
            if (!alert) break;
            alert->close();
            driver.settle();
        }
    }

    // A sign-in reply is kept only when it is a plain yes naming a member.
    static void storedOnlyFromAYes(const base::Json& reply) {
        const bool stored = SignedInUser::isLogin() || base::UserDefaults::standard().hasKey(SignedInUser::kIdKey);
        if (!(plainYes(reply) && namesMember(reply))) {
            EXPECT_FALSE(stored) << "a refused or broken sign-in reply was stored";
        } else if (stored) {
            EXPECT_FALSE(SignedInUser::userId().empty());
        }
    }
};

TEST_F(ReplyFuzzTest, StartUpSurvivesBrokenVersionAndPosterReplies) {
    for (int code : {kRequestUpdateVersion, kRequestLaunchImage}) {
        feed({code, [this] { return std::shared_ptr<HttpClientDelegate>(appDelegate, &mainController()); }, false,
              nullptr});
        if (HasFatalFailure()) return;
    }
}

TEST_F(ReplyFuzzTest, SignInPagesStoreNothingFromABrokenReply) {
    auto phone = [this]() -> std::shared_ptr<HttpClientDelegate> { return push<PhoneLoginViewController>(); };
    auto entry = [this]() -> std::shared_ptr<HttpClientDelegate> { return push<LoginViewController>(); };
    const Handler handlers[] = {
        {kRequestVerifyCodeSend, phone, true, nullptr},
        // A yes goes straight on to the sign-in, which waits with the spinner.
        {kRequestVerifyCodeCheck, phone, false,
         [](const base::Json& reply) {
             if (!plainYes(reply)) {
                 EXPECT_FALSE(NetActivityIndicator::instance().activityIndicatorView()->isAnimating());
             }
         }},
        {kRequestPhoneLogin, phone, true, storedOnlyFromAYes},
        {kRequestSocialLogin, entry, true, storedOnlyFromAYes},
    };
    for (const auto& handler : handlers) {
        feed(handler);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
