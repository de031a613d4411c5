// The feedback kit fed the corpus of broken replies of the feedback service (the post, the fetch
// of the support team's answers and the contact upload) through the stand-in server. Whatever
// comes back, the conversation kept in the Library loses no row, a post counts as sent only on a
// plain yes, the details stay stored and are marked when their upload was not taken, and every
// exchange is reported exactly once.

#include "ReplyCorpus.h"
#include "feedback/FeedbackServiceFixture.h"

#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "devserver/DevServer.h"
#include "kits/Feedback.h"
#include "net/HttpClient.h"
#include "ui/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

std::string text(const base::Value& row, const std::string& key) { return kits::rowText(row.toDictionary(), key); }

bool failed(const base::Value& row) {
    const auto& fields = row.toDictionary();
    auto it = fields.find("is_failed");
    return it != fields.end() && it->second.toBool();
}

class FeedbackReplyFuzzTest : public FeedbackServiceTest {
protected:
    // reply id -> content of every row, as the kit and as its file hold them; the two must agree.
    std::map<std::string, std::string> conversation() {
        std::map<std::string, std::string> rows;
        for (const auto& row : kit.topicAndReplies()) rows[text(row, "reply_id")] = text(row, "content");
        std::map<std::string, std::string> kept;
        const kits::FeedbackStore file(folder());
        for (const auto& row : file.rows()) kept[text(row, "reply_id")] = text(row, "content");
        EXPECT_EQ(rows, kept) << "the conversation file differs from what the kit shows";
        return rows;
    }
    std::optional<base::Value> row(const std::string& replyId) {
        const base::Array rows = kit.topicAndReplies();
        auto it = std::find_if(rows.begin(), rows.end(), [&](const base::Value& r) { return text(r, "reply_id") == replyId; });
        return it == rows.end() ? std::nullopt : std::optional<base::Value>(*it);
    }

    // Answers the service's `path` with each line of the corpus and runs `exchange` for it.
    void feed(const std::string& path, const std::string& corpus,
              const std::function<void(size_t i, const base::Json& reply)>& exchange) {
        const auto lines = fuzz::repliesFor(corpus);
        ASSERT_GT(lines.size(), 50u);
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("reply " + std::to_string(i + 1) + ": " + fuzz::shown(lines[i]));
            // An empty body would give the path its own answers back: send one blank instead.
            server.setReplyBody(path, lines[i].empty() ? std::string(" ") : lines[i]);
            const size_t asked = server.requestsTo(path).size();
            exchange(i, base::json::parse(lines[i]).value_or(base::Json()));
            ASSERT_EQ(server.requestsTo(path).size(), asked + 1) << "the kit did not ask";
            if (HasFatalFailure()) return;
        }
    }

};

TEST_F(FeedbackReplyFuzzTest, APostCountsAsSentOnlyOnAPlainYesAndItsRowStays) {
    feed("/feedback/post", "feedback-post", [&](size_t i, const base::Json& reply) {
        const std::string content = "第" + std::to_string(i + 1) + "条反馈";
        const auto before = conversation();
        const size_t reported = reports->posts.size();
        kit.post({{"content", content}});
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(reports->posts.size(), reported + 1) << "a post is reported once";
        const bool accepted = fuzz::plainYes(reply);
        EXPECT_EQ(reports->posts.back().has_value(), !accepted);

        const auto after = conversation();
        for (const auto& [id, kept] : before) EXPECT_EQ(after.count(id) ? after.at(id) : "(lost)", kept) << id;
        ASSERT_EQ(after.size(), before.size() + 1);
        const auto posted = std::find_if(after.begin(), after.end(), [&](const auto& r) { return !before.count(r.first); });
        ASSERT_NE(posted, after.end());
        EXPECT_EQ(posted->second, content) << "the reply changed what the user wrote";
        const auto sent = row(posted->first);
        ASSERT_TRUE(sent);
        EXPECT_EQ(failed(*sent), !accepted) << (accepted ? "a taken post is marked failed" : "a failed post is marked sent");
    });
}

TEST_F(FeedbackReplyFuzzTest, ABrokenFetchLosesNoRowOfTheConversation) {
    // The conversation before: a message the service took and one it never got.
    kit.post({{"content", "第一条"}});
    ASSERT_TRUE(waitIdle());
    server.setFault("/feedback/post", devserver::Fault::DropConnection);
    kit.post({{"content", "没发出去的"}});
    ASSERT_TRUE(waitIdle());
    server.clearFaults();
    const auto local = conversation();
    ASSERT_EQ(local.size(), 2u);

    feed("/feedback/replies", "feedback-replies", [&](size_t, const base::Json& reply) {
        const size_t reported = reports->gets.size();
        kit.get();
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(reports->gets.size(), reported + 1) << "a fetch is reported once";
        EXPECT_EQ(reports->gets.back().has_value(), !fuzz::plainYes(reply));
        const auto after = conversation();
        for (const auto& [id, content] : local) {
            ASSERT_TRUE(after.count(id)) << "lost the row " << content;
            EXPECT_EQ(after.at(id), content);
        }
        EXPECT_FALSE(after.count("")) << "a row without an id was kept";
        // Rows stay in time order, whatever times the service wrote.
        double last = -std::numeric_limits<double>::infinity();
        for (const auto& row : kit.topicAndReplies()) {
            const auto& fields = row.toDictionary();
            auto at = fields.find("created_at");
            const double time = at == fields.end() ? 0 : at->second.toDouble();
            if (std::isfinite(time)) {
                EXPECT_GE(time, last);
                last = time;
            }
        }
    });
}

TEST_F(FeedbackReplyFuzzTest, ContactDetailsStayStoredAndAreMarkedWhenTheUploadWasNotTaken) {
    feed("/feedback/contact", "feedback-contact", [&](size_t i, const base::Json& reply) {
        const std::string phone = "1380013" + std::to_string(1000 + i);
        const size_t reported = reports->posts.size();
        kit.updateContactInfo({{"contact", base::Dictionary{{"phone", phone}, {"qq", "10001"}}}});
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(reports->posts.size(), reported + 1) << "a contact upload is reported once";
        const bool accepted = fuzz::plainYes(reply);
        EXPECT_EQ(reports->posts.back().has_value(), !accepted);
        const auto info = kit.contactInfo();
        EXPECT_EQ(kits::contactValue(info, "contact.phone"), phone);
        EXPECT_EQ(kits::contactValue(info, "contact.qq"), "10001");
        EXPECT_EQ(info.count("is_failed") && info.at("is_failed").toBool(), !accepted);
    });
}

// The support team's pictures come by download: a broken one is not kept, so the next fetch asks
// for it again and keeps the good one.
TEST_F(FeedbackReplyFuzzTest, ABrokenSupportPictureIsNotKeptAndTheNextFetchBringsIt) {
    const auto data = ui::Image::withColor(ui::Color::red(), {40, 30}, 1)->pngData();
    const std::string png(data.begin(), data.end());
    const struct {
        const char* what;
        int status;
        std::string body;
    } cases[] = {
        {"nothing", 200, ""},
        {"an error page", 200, "<html><body>502</body></html>"},
        {"a PNG cut in half", 200, png.substr(0, png.size() / 2)},
        {"a picture with an error status", 404, png},
        {"a picture with a server error", 500, png},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string picId = "p-support-" + std::to_string(++n);
        const base::Json answer = {{"type", "dev_reply"}, {"reply_id", "r-" + picId}, {"created_at", n}, {"pic_id", picId}};
        server.setReplyBody("/feedback/replies", base::Json{{"result", true}, {"data", {answer}}}.dump());
        server.setReply("/feedback/pic/" + picId, c.status, "image/png", c.body);
        kit.get();
        ASSERT_TRUE(waitIdle());
        ASSERT_FALSE(reports->gets.back().has_value()) << "the fetch itself went well";
        ASSERT_TRUE(row("r-" + picId)) << "the row is kept without its picture";
        EXPECT_FALSE(kit.imageForPicId(picId));
        EXPECT_FALSE(kit.thumbnailForPicId(picId));

        server.setReply("/feedback/pic/" + picId, 200, "image/png", png);
        kit.get();
        ASSERT_TRUE(waitIdle());
        auto image = kit.imageForPicId(picId);
        ASSERT_TRUE(image) << "a broken picture stopped the good one";
        EXPECT_EQ(image->pixelWidth(), 40);
    }
}

}  // namespace
