/*
 * Exercises HttpClient against a local test server. Each test points the service base URL at that
 * server, sends RequestAction values built by the fixture, and waits until a Page delegate has
 * recorded the outcome. Direct sends go through startWithRequestAction and queued ones through
 * startQueueWithRequestAction. The server's faults and request log let a test shape each reply and
 * check what actually went out. Tests that expect silence drain the main run loop before counting
 * what a page heard.
 */
#include "net/HttpClient.h"
#include "net/RequestCodes.h"

#include "base/Settings.h"
#include "devserver/ServerFixture.h"
#include "TestSupport.h"

#include <fstream>
#include <set>

namespace {

using devserver::Fault;

// A page: records every reply and failure it receives, and on which thread.
class Page : public HttpClientDelegate {
public:
    // Keeps the request object with its reply so a test can tell which of several sends an answer
    // belongs to.
    struct Reply {
        int code;
        base::Json data;
        std::shared_ptr<net::HttpRequest> request;
    };
    // Fails the test if a reply arrives off the main thread or under a tag other than the code it
    // reports; every reply is appended, so repeated answers stay countable.
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override {
        EXPECT_TRUE(base::RunLoop::isMainThread());
        EXPECT_EQ(request->tag(), code);
        replies.push_back({code, data, request});
    }
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override {
        EXPECT_TRUE(base::RunLoop::isMainThread());
        failures.push_back(request);
    }
    // Counts replies and failures together, so a wait can end on either outcome before the test
    // checks which one it was.
    size_t heard() const { return replies.size() + failures.size(); }

    std::vector<Reply> replies;
    std::vector<std::shared_ptr<net::HttpRequest>> failures;
};

class HttpClientTest : public testsupport::ServerTest {
protected:
    // Runs the server fixture's setup first, then points the ServiceBaseURL setting at the test
    // server so that every requestURL built afterwards resolves there.
    void SetUp() override {
        testsupport::ServerTest::SetUp();
        base::Settings::shared().set("ServiceBaseURL", server.baseURL());
    }

    // The page becomes the action's delegate; tests pass nullptr to send a request that names no
    // delegate of its own.
    RequestAction action(int32_t code, const base::QueryItems& query, const std::shared_ptr<Page>& page) {
        RequestAction a;
        a.url = requestURL(code, query);
        a.code = code;
        a.delegate = page;
        return a;
    }

    // A fresh client for each test; RepliesAfterTheClientIsGoneReachNobody adds a second,
    // short-lived one.
    HttpClient client;
};

// Paths are joined to the base URL, which ends in a slash; query items keep their given order, and
// an empty value is still written with its equals sign.
TEST_F(HttpClientTest, RequestCodesLieUnderTheServiceBaseURL) {
    EXPECT_EQ(requestURL(kRequestUpdateVersion, {{"target", "i_vstl"}, {"build", "2100"}}),
              server.baseURL() + "home/index/updateVersion.html?target=i_vstl&build=2100");
    EXPECT_EQ(requestURL(kRequestHotKeywords, {{"num", "6"}}), server.baseURL() + "home/Search/keyWordListNew.html?num=6");
    EXPECT_EQ(requestURL(kRequestLaunchImage, {{"target", "i_vstl"}, {"time", ""}}),
              server.baseURL() + "home/index/launchImage.html?target=i_vstl&time=");
    EXPECT_EQ(requestURL(kRequestUploadResult), server.baseURL() + "home/video/qiniuTokenPass202.html");
    // Only these codes go through the queue. The loop checks every code from kFirstRequestCode to
    // kLastRequestCode, so code 3, for example, must report not queued, and each code must have a
    // non-empty path.
    const std::vector<int32_t> queued = {1, 2, 5, 6, 7, 8};
    for (int32_t code = kFirstRequestCode; code <= kLastRequestCode; ++code) {
        EXPECT_EQ(isQueuedRequest(code), std::count(queued.begin(), queued.end(), code) == 1) << code;
        EXPECT_NE(std::string(requestPath(code)), "") << code;
    }
}

TEST_F(HttpClientTest, QueryValuesArriveAsSent) {
    // Reserved URL characters, a space, non-ASCII text, an empty value and an already-escaped
    // "%20" must each arrive unchanged, so every value has to be escaped exactly once.
    const std::vector<std::string> values = {"a&b", "x=y", "why?", "#1", "1+1", "two words", "王者荣耀", "", "%20"};
    auto page = std::make_shared<Page>();
    // All requests are in flight together and may come back in any order, which is why both lists
    // are sorted before comparing.
    for (const auto& value : values) client.startWithRequestAction(action(kRequestSearchAssociate, {{"keyWord", value}}, page));
    ASSERT_TRUE(waitFor([&] { return page->heard() == values.size(); }));
    std::vector<std::string> arrived;
    for (const auto& r : server.requestsTo(requestPath(kRequestSearchAssociate))) arrived.push_back(r.queryValue("keyWord"));
    std::sort(arrived.begin(), arrived.end());
    auto expected = values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(arrived, expected);
}

TEST_F(HttpClientTest, TwoDirectSendsOfOneCodeBothAnswerTheLaterPage) {
    auto first = std::make_shared<Page>();
    auto second = std::make_shared<Page>();
    auto page1 = client.startWithRequestAction(action(kRequestHomeDaily, {{"page", "1"}}, first));
    auto page2 = client.startWithRequestAction(action(kRequestHomeDaily, {{"page", "2"}}, second));
    // Both replies of the code go to the page registered by the second send, so the wait is for
    // two replies on second alone.
    ASSERT_TRUE(waitFor([&] { return second->replies.size() == 2; }));
    // Drains the main loop so any late callback meant for the first page would have run before the
    // emptiness checks.
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(first->replies.empty());
    EXPECT_TRUE(first->failures.empty());
    // Each reply names the request that asked for it, whatever order they came back in.
    std::set<std::shared_ptr<net::HttpRequest>> answered;
    for (const auto& reply : second->replies) answered.insert(reply.request);
    EXPECT_EQ(answered, (std::set<std::shared_ptr<net::HttpRequest>>{page1, page2}));
    for (const auto& reply : second->replies) {
        EXPECT_EQ(reply.code, kRequestHomeDaily);
        EXPECT_TRUE(reply.data["data"].is_array());
    }
    EXPECT_EQ(client.requestsInFlight(), 0u);

    // The direct entry stays: a later reply of the code still reaches the later page.
    client.startWithRequestAction(action(kRequestHomeDaily, {{"page", "3"}}, nullptr));
    // The third send names no delegate, yet its reply lands on the second page as a third entry.
    ASSERT_TRUE(waitFor([&] { return second->replies.size() == 3; }));
}

TEST_F(HttpClientTest, AFailedQueuedSignInCancelsTheWaitingCodeRequest) {
    // Dropping the connection makes the sign-in fail with ConnectionFailure rather than with an
    // HTTP reply.
    server.setFault(requestPath(kRequestPhoneLogin), Fault::DropConnection);
    auto loginPage = std::make_shared<Page>();
    auto codePage = std::make_shared<Page>();
    client.startQueueWithRequestAction(
        action(kRequestPhoneLogin, {{"key", "13800138000"}, {"regOrigin", "i_vstl"}}, loginPage));
    // Queued behind the sign-in, this request is never sent: the sign-in's failure cancels it, and
    // the server log for its path stays empty.
    client.startQueueWithRequestAction(action(kRequestVerifyCodeSend, {{"key", "13800138000"}}, codePage));
    ASSERT_TRUE(waitFor([&] { return loginPage->heard() == 1 && codePage->heard() == 1; }));
    ASSERT_EQ(loginPage->failures.size(), 1u);
    EXPECT_EQ(loginPage->failures[0]->tag(), kRequestPhoneLogin);
    EXPECT_EQ(loginPage->failures[0]->error().code, net::ErrorCode::ConnectionFailure);
    ASSERT_EQ(codePage->failures.size(), 1u);
    EXPECT_EQ(codePage->failures[0]->tag(), kRequestVerifyCodeSend);
    EXPECT_TRUE(codePage->failures[0]->isCancelled());
    EXPECT_TRUE(server.requestsTo(requestPath(kRequestVerifyCodeSend)).empty());

    // Each queue entry served its one failure: a new queued request of the code needs a delegate again.
    server.clearFaults();
    // This request goes out, but its reply reaches nobody, because the code's earlier queue entry
    // was used up by the cancellation; codePage keeps its single failure.
    client.startQueueWithRequestAction(action(kRequestVerifyCodeSend, {{"key", "13800138000"}}, nullptr));
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(requestPath(kRequestVerifyCodeSend)).size() == 1; }));
    // Drains the loop so a reply routed to the old page would show up in codePage's count.
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(codePage->heard(), 1u);
}

TEST_F(HttpClientTest, AQueueEntryServesOneReply) {
    // Held back so that both wait in the queue before either reply is handled.
    server.setFault(requestPath(kRequestVerifyCodeSend), Fault::Delay, 0.2);
    auto first = std::make_shared<Page>();
    auto second = std::make_shared<Page>();
    client.startQueueWithRequestAction(action(kRequestVerifyCodeSend, {{"key", "13800138000"}}, first));
    client.startQueueWithRequestAction(action(kRequestVerifyCodeSend, {{"key", "13900139000"}}, second));
    // Both sends must reach the server before either delayed reply is handled.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(requestPath(kRequestVerifyCodeSend)).size() == 2; }));
    // One of the two replies reaches second; the other finds no queue entry left, so first never
    // hears the send code.
    ASSERT_TRUE(waitFor([&] { return second->heard() == 1; }));
    // Let the second reply come in and find nobody.
    server.clearFaults();
    // The first reply first hears must be this check, which shows it got nothing for the send
    // code.
    client.startQueueWithRequestAction(action(kRequestVerifyCodeCheck, {{"key", "1"}, {"code", "2"}}, first));
    ASSERT_TRUE(waitFor([&] { return first->heard() == 1; }));
    EXPECT_EQ(first->replies.at(0).code, kRequestVerifyCodeCheck);
    EXPECT_EQ(second->heard(), 1u);
}

TEST_F(HttpClientTest, RepliesThatAreNotJsonArriveWithoutData) {
    struct Case {
        const char* name;
        Fault fault;
        bool hasData;
    };
    // A body that is empty or not JSON still ends in requestFinished, not requestFailed, with null
    // data; only the JSON reply carries a list, six items long to match num=6.
    for (const Case& c : {Case{"JSON reply", Fault::None, true}, Case{"empty body", Fault::EmptyBody, false},
                          Case{"HTML page", Fault::NotJson, false}}) {
        SCOPED_TRACE(c.name);
        // Each case replaces the previous case's fault, so the JSON case runs first with
        // Fault::None.
        server.setFault(requestPath(kRequestHotKeywords), c.fault);
        auto page = std::make_shared<Page>();
        client.startWithRequestAction(action(kRequestHotKeywords, {{"num", "6"}}, page));
        ASSERT_TRUE(waitFor([&] { return page->heard() == 1; }));
        ASSERT_EQ(page->replies.size(), 1u);
        EXPECT_EQ(page->replies[0].code, kRequestHotKeywords);
        EXPECT_EQ(page->replies[0].data.is_null(), !c.hasData);
        if (c.hasData) {
            EXPECT_EQ(page->replies[0].data["data"]["list"].size(), 6u);
        }
    }
}

TEST_F(HttpClientTest, ATimeOutFailsWithItsText) {
    // A half-second time-out against a 120-second server delay and a 60-second wait bound: the
    // wait can end after about 0.5 s only if the time-out fires.
    client.setTimeOutSeconds(0.5);
    // The reply would come only after the wait's bound: only the time-out can end the wait.
    server.setFault(requestPath(kRequestMemberDetail), Fault::Delay, 120);
    auto page = std::make_shared<Page>();
    client.startWithRequestAction(action(kRequestMemberDetail, {{"id", "1001"}}, page));
    ASSERT_TRUE(waitFor([&] { return page->heard() == 1; }, 60)) << "the time-out must end the wait, not the reply";
    ASSERT_EQ(page->failures.size(), 1u);
    EXPECT_EQ(page->failures[0]->tag(), kRequestMemberDetail);
    // The failure carries this exact message text, and the timed-out request no longer counts as
    // in flight.
    EXPECT_EQ(page->failures[0]->error().message, "The request timed out");
    EXPECT_EQ(client.requestsInFlight(), 0u);
}

TEST_F(HttpClientTest, UploadsSendTheFileAndFieldsAsMultipart) {
    testsupport::TempDir dir;
    const std::string picture = dir.file("temp.png");
    // An 8-byte PNG signature plus 5000 bytes gives a 5008-byte file, whose full size the server
    // log must report.
    const std::string bytes = "\x89PNG\r\n\x1a\n" + std::string(5000, '\x7f');
    std::ofstream(picture, std::ios::binary) << bytes;

    auto page = std::make_shared<Page>();
    RequestAction upload = action(kRequestUploadAvatar, {}, page);
    // Form fields go in param, while the file is named by uploadFile and sent under the part name
    // given in uploadKey.
    upload.param = {{"id", "1001"}};
    upload.uploadFile = picture;
    upload.uploadKey = "files";
    client.startWithRequestAction(upload);
    ASSERT_TRUE(waitFor([&] { return page->heard() == 1; }));
    ASSERT_EQ(page->replies.size(), 1u);
    EXPECT_TRUE(page->replies[0].data["result"].get<bool>());

    const auto logged = server.requestsTo(requestPath(kRequestUploadAvatar));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].form, (base::QueryItems{{"id", "1001"}}));
    ASSERT_EQ(logged[0].files.size(), 1u);
    EXPECT_EQ(logged[0].files[0].name, "files");
    // The part's file name is the last path component, not the full path.
    EXPECT_EQ(logged[0].files[0].fileName, "temp.png");
    EXPECT_EQ(logged[0].files[0].contentType, "image/png");
    EXPECT_EQ(logged[0].files[0].size, bytes.size());

    // The same request with its file gone fails and sends nothing.
    server.clearLog();
    // Reuses the same action with a path that doesn't exist; the page then holds its earlier reply
    // plus this one failure.
    upload.uploadFile = dir.file("missing.png");
    client.startWithRequestAction(upload);
    ASSERT_TRUE(waitFor([&] { return page->heard() == 2; }));
    EXPECT_EQ(page->failures.size(), 1u);
    // The log was cleared first, so an empty log shows the failed upload sent nothing.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, FormFieldsGoUrlEncoded) {
    auto page = std::make_shared<Page>();
    RequestAction save = action(kRequestFinishMemberInfo, {}, page);
    // A space, "&", "=", "+" and non-ASCII text in a field value must come back unchanged after
    // the server decodes the form.
    save.param = {{"id", "1001"}, {"nickname", "新的 昵称&=+"}, {"sex", "1"}};
    client.startWithRequestAction(save);
    ASSERT_TRUE(waitFor([&] { return page->heard() == 1; }));
    const auto logged = server.requestsTo(requestPath(kRequestFinishMemberInfo));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].contentType, "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(logged[0].formValue("nickname"), "新的 昵称&=+");
    EXPECT_EQ(logged[0].formValue("sex"), "1");
}

TEST_F(HttpClientTest, TheTableKeepsADelegateAliveThatNobodyElseHolds) {
    // Only a weak reference survives the block, so the page can live until its reply only because
    // the client holds it.
    std::weak_ptr<Page> watched;
    {
        auto page = std::make_shared<Page>();
        watched = page;
        client.startWithRequestAction(action(kRequestTopics, {{"page", "1"}}, page));
    }
    ASSERT_TRUE(waitFor([&] {
        auto page = watched.lock();
        return page && page->heard() == 1;
    }));
    EXPECT_EQ(watched.lock()->replies.at(0).data["data"].size(), 3u);
}

TEST_F(HttpClientTest, BlockingSendHandlesTheReplyBeforeReturning) {
    auto page = std::make_shared<Page>();
    // The Forced offer makes the server answer the version check with update_flag "A".
    server.setVersionOffer(devserver::VersionOffer::Forced);
    RequestAction check = action(kRequestUpdateVersion, {{"target", "i_vstl"}, {"build", "1"}}, page);
    // With isStartSynchronous set, startWithRequestAction returns only after the delegate got the
    // reply, so no wait follows.
    check.isStartSynchronous = true;
    client.startWithRequestAction(check);
    ASSERT_EQ(page->replies.size(), 1u);
    EXPECT_EQ(page->replies[0].data["data"][0]["update_flag"], "A");
    EXPECT_EQ(client.requestsInFlight(), 0u);
}

TEST_F(HttpClientTest, RepliesAfterTheClientIsGoneReachNobody) {
    auto page = std::make_shared<Page>();
    // The delay keeps the first request unanswered until its client is destroyed.
    server.setFault(requestPath(kRequestHomeDaily), Fault::Delay, 0.2);
    {
        HttpClient shortLived;
        shortLived.startWithRequestAction(action(kRequestHomeDaily, {{"page", "1"}}, page));
        // Waiting until the server has logged the request makes sure it was sent before shortLived
        // is destroyed at the closing brace.
        ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }));
    }
    server.clearFaults();
    client.startWithRequestAction(action(kRequestHotKeywords, {{"num", "1"}}, page));
    ASSERT_TRUE(waitFor([&] { return page->heard() >= 1; }));
    // Drains the loop so a late reply to the destroyed client's request would have been delivered
    // before counting.
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(page->heard(), 1u);
    EXPECT_EQ(page->replies.at(0).code, kRequestHotKeywords);
}

}  // namespace
