// Every page that handles a reply of the maker's server, fed the corpus of broken replies in
// tests/fuzz/replies (written by scripts/make-reply-corpus): its own code's file and the replies
// that break any code alike. Each reply is read exactly as the server client reads it and handed to
// the page that sent the request, while the page waits with the spinner. Under the sanitizers a
// crash, an overflow or a read past an end fails the run; besides, no reply may leave the spinner
// turning, and a sign-in is stored only from a plain yes that names a member.

#include "AppFixture.h"
#include "ReplyCorpus.h"
#include "account/LoginViewController.h"
#include "account/PhoneLoginViewController.h"
#include "account/SignedInUser.h"
#include "account/UserInfoViewController.h"
#include "base/Json.h"
#include "base/UserDefaults.h"
#include "common/NetActivityIndicator.h"
#include "community/GreatVideosViewControllerNew.h"
#include "community/HotVideosCollectionView.h"
#include "community/MoreListViewControllerNew.h"
#include "library/VideoListViewController.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "share/GameEntries.h"
#include "share/SearchGameViewController.h"
#include "share/SearchGameViewControllerNew.h"
#include "ui/AlertView.h"
#include "ui/CollectionView.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/TableView.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using fuzz::codeFile;
using fuzz::corpusLines;
using fuzz::plainYes;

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
        int code = 0;
        // Opens the page that sends the request and answers for it.
        std::function<std::shared_ptr<HttpClientDelegate>()> open = {};
        // Through the stand-in server: the path answers each reply as its body and `send` makes the
        // page ask, as a user would. Without a path, each reply is handed straight to the page, which
        // `send` first puts into waiting for it.
        std::string path = {};
        std::function<void()> send = {};
        // The page still shows that it waits (a spinner, a refresh that never ends).
        std::function<bool()> waiting = {};
        // What must hold after the reply, besides surviving it.
        std::function<void(const base::Json& reply)> check = {};
    };

    void SetUp() override {
        AppTest::SetUp();
        launch();
    }
    void TearDown() override {
        server.clearFaults();
        AppTest::TearDown();
    }

    // Feeds every reply of the code's file and of the common file to the handler.
    void feed(const Handler& handler) {
        auto page = handler.open();
        ASSERT_TRUE(page) << "no page for code " << handler.code;
        auto lines = corpusLines(codeFile(handler.code));
        ASSERT_FALSE(lines.empty()) << "no corpus for code " << handler.code;
        for (const auto& line : corpusLines("any")) lines.push_back(line);
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("code " + std::to_string(handler.code) + ", reply " + std::to_string(i + 1) + ": " +
                         lines[i].substr(0, 160));
            forgetSignIn();
            if (!handler.path.empty()) {
                // An empty body would give the path its own answers back: send one blank instead.
                server.setReplyBody(handler.path, lines[i].empty() ? std::string(" ") : lines[i]);
                const size_t asked = server.requestsTo("/" + handler.path).size();
                if (handler.send) handler.send();
                // A refresh asks once its header has come into view.
                driver.advance(0.5);
                waitForNetworkIdle();
                ASSERT_GT(server.requestsTo("/" + handler.path).size(), asked) << "the page did not ask";
            } else {
                if (handler.send) handler.send();
                auto request = net::HttpRequest::create(server.baseURL());
                request->setTag(handler.code);
                page->requestFinished(request, handler.code, HttpClient::replyJson(lines[i]));
            }
            driver.settle();
            if (handler.waiting) {
                EXPECT_FALSE(handler.waiting()) << "the page still waits";
            }
            if (handler.check) handler.check(HttpClient::replyJson(lines[i]));
            closeAlerts();
            if (HasFatalFailure()) return;
        }
    }

    static void showSpinner() { NetActivityIndicator::instance().show(); }
    static void hideSpinner() { NetActivityIndicator::instance().dismiss(); }
    static bool refreshing(const ui::ScrollView& list) {
        auto header = ui::RefreshHeader::of(list);
        auto footer = ui::RefreshFooter::of(list);
        return (header && header->isRefreshing()) || (footer && footer->isRefreshing());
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
        feed({code, [this] { return std::shared_ptr<HttpClientDelegate>(appDelegate, &mainController()); }});
        if (HasFatalFailure()) return;
    }
}

TEST_F(ReplyFuzzTest, SignInPagesStoreNothingFromABrokenReply) {
    auto phone = [this]() -> std::shared_ptr<HttpClientDelegate> { return push<PhoneLoginViewController>(); };
    auto entry = [this]() -> std::shared_ptr<HttpClientDelegate> { return push<LoginViewController>(); };
    const Handler handlers[] = {
        {kRequestVerifyCodeSend, phone, {}, showSpinner, spinning},
        // A yes goes straight on to the sign-in, which waits with the spinner.
        {kRequestVerifyCodeCheck,
         phone,
         {},
         hideSpinner,
         {},
         [](const base::Json& reply) {
             if (!plainYes(reply)) {
                 EXPECT_FALSE(spinning());
             }
         }},
        {kRequestPhoneLogin, phone, {}, showSpinner, spinning, storedOnlyFromAYes},
        {kRequestSocialLogin, entry, {}, showSpinner, spinning, storedOnlyFromAYes},
    };
    for (const auto& handler : handlers) {
        feed(handler);
        if (HasFatalFailure()) return;
    }
}

TEST_F(ReplyFuzzTest, ProfilePageEndsItsSpinnerOnEveryBrokenReply) {
    auto profile = [this]() -> std::shared_ptr<HttpClientDelegate> { return push<UserInfoViewController>(); };
    for (int code : {kRequestMemberDetail, kRequestUploadAvatar, kRequestFinishMemberInfo}) {
        feed({code, profile, {}, showSpinner, spinning});
        if (HasFatalFailure()) return;
    }
}

// The game pickers keep only named games, whatever the lists hold. The search tells the reply to its
// last keyword from stale ones, so it is asked through the stand-in server as the user types.
TEST_F(ReplyFuzzTest, GamePickersListOnlyNamedGamesFromABrokenReply) {
    auto named = [](const std::vector<GameEntry>& entries) {
        for (const auto& entry : entries) EXPECT_FALSE(GameEntries::value(entry, "name").empty());
    };
    auto games = std::make_shared<SearchGameViewControllerNew>();
    games->setGameType("game");
    mainController().presentViewController(games, false);
    waitForNetworkIdle();
    driver.settle();
    auto gamesPage = [games]() -> std::shared_ptr<HttpClientDelegate> { return games; };
    feed({kRequestGameList, gamesPage, {}, {}, {}, [&](const base::Json&) { named(games->gamesArray()); }});
    if (HasFatalFailure()) return;
    int typed = 0;
    feed({kRequestGameAssociate,
          gamesPage,
          "home/search/associateNew.html",
          [&] {
              // A new keyword each time, as typing gives.
              games->searchTextField()->setText("星" + std::to_string(++typed));
              games->textFieldValueChanged();
          },
          {},
          [&](const base::Json&) { named(games->searchArray()); }});
    if (HasFatalFailure()) return;
    games->dismissViewController(false);
    driver.settle();

    auto life = std::make_shared<SearchGameViewController>();
    life->setGameType("life");
    mainController().presentViewController(life, false);
    waitForNetworkIdle();
    driver.settle();
    feed({kRequestGameList,
          [life]() -> std::shared_ptr<HttpClientDelegate> { return life; },
          {},
          {},
          {},
          [&](const base::Json&) { named(life->gamesArray()); }});
}

// The community's lists tell their own requests from stale ones, so their replies come through the
// stand-in server, each asked for by a pull or a load-more that must end.
class CommunityReplyFuzzTest : public ReplyFuzzTest {
protected:
    std::shared_ptr<GreatVideosViewControllerNew> openTab() {
        auto tab = page<GreatVideosViewControllerNew>();
        waitForNetworkIdle();
        driver.settle();
        return tab;
    }
    std::shared_ptr<MoreListViewControllerNew> openTopic() {
        auto tab = openTab();
        auto list = std::make_shared<MoreListViewControllerNew>();
        list->setMyTitle("热门推荐");
        list->setMark("hot");
        tab->navigationController()->pushViewController(list, false);
        waitForNetworkIdle();
        driver.settle();
        return list;
    }
    void feedList(int code, const std::shared_ptr<HttpClientDelegate>& page, const std::string& path,
                  ui::ScrollView& list, bool pull) {
        feed({code, [page] { return page; }, path,
              [&list, pull] {
                  if (pull)
                      ui::RefreshHeader::of(list)->beginRefreshing();
                  else
                      ui::RefreshFooter::of(list)->beginRefreshing();
              },
              [&list] { return refreshing(list); }});
    }
};

TEST_F(CommunityReplyFuzzTest, TopicsEndEveryPullOnABrokenReply) {
    auto tab = openTab();
    feedList(kRequestTopics, tab, "home/index/trvaTopicV.html", *tab->tableView(), true);
}

TEST_F(CommunityReplyFuzzTest, DailyPagesEndEveryLoadMoreOnABrokenReply) {
    auto tab = openTab();
    feedList(kRequestHomeDaily, tab, "home/video/homeDaily.html", *tab->tableView(), false);
}

TEST_F(CommunityReplyFuzzTest, TopicListEndsEveryPullAndLoadMoreOnABrokenReply) {
    auto list = openTopic();
    auto& grid = *list->hotVideosView()->collectionView();
    feedList(kRequestTopicVideoList, list, "home/recommend/topicList.html", grid, true);
    if (HasFatalFailure()) return;
    feedList(kRequestTopicVideoList, list, "home/recommend/topicList.html", grid, false);
}

// The cloud page tells its own list requests from stale ones, so the list's replies come through the
// stand-in server, each asked for by a pull or a load-more that must end; the sign-in and deletion
// replies are handed to it.
TEST_F(ReplyFuzzTest, TheCloudPageEndsEveryPullAndStoresNoBrokenSignIn) {
    auto list = page<VideoListViewController>();
    ASSERT_TRUE(list);
    auto open = [list]() -> std::shared_ptr<HttpClientDelegate> { return list; };
    auto& table = *list->cloudTableView()->tableView();
    auto signedIn = [] {
        auto& defaults = base::UserDefaults::standard();
        defaults.setBool(SignedInUser::kIsLoginKey, true);
        defaults.setString(SignedInUser::kIdKey, "1001");
    };
    for (bool pull : {true, false}) {
        feed({kRequestAuthorVideoList, open, "home/video/authorVideoList.html",
              [&table, signedIn, pull] {
                  signedIn();
                  if (pull)
                      ui::RefreshHeader::of(table)->beginRefreshing();
                  else
                      ui::RefreshFooter::of(table)->beginRefreshing();
              },
              [&table] { return refreshing(table) || spinning(); }});
        if (HasFatalFailure()) return;
    }
    // A yes goes straight on to the list, which waits with the spinner.
    feed({kRequestSocialLogin, open, {}, showSpinner, {}, [](const base::Json& reply) {
              storedOnlyFromAYes(reply);
              if (!SignedInUser::isLogin()) {
                  EXPECT_FALSE(spinning());
              }
          }});
    if (HasFatalFailure()) return;
    // A deletion through the stand-in server: only a plain yes brings the list afresh.
    server.clearFaults();
    const std::string listPath = "/home/video/authorVideoList.html";
    size_t listed = 0;
    feed({kRequestDisplayVideo, open, "home/video/displayVideo.html",
          [&] {
              signedIn();
              listed = server.requestsTo(listPath).size();
              list->queryDisplayCloudVideo("1", "vstl20151101080000.mp4", "");
          },
          spinning,
          [&](const base::Json& reply) {
              waitForNetworkIdle();
              EXPECT_EQ(server.requestsTo(listPath).size() > listed, plainYes(reply))
                  << "the list was asked for again after a refused deletion, or not after a done one";
          }});
}

}  // namespace
