// The mail composer: it can send only with an outgoing account, and "sent" means the message is
// written, as a standard message whose subject and body come back as the user left them.
#include "UiTestSupport.h"
#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/Settings.h"
#include "ui/MailComposeViewController.h"
#include "ui/MailMessage.h"
#include "ui/TextView.h"

#include <sys/stat.h>

#include <fstream>
#include <regex>

namespace {

// Every result the delegate reports, in order, together with the last error text.
struct Outcome {
    std::vector<ui::MailComposeResult> results;
    std::string error;
};

class Listener : public ui::MailComposeViewControllerDelegate {
public:
    // Appends each result, so a doubled callback shows up as two entries. The error is overwritten
    // with the newest one.
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController&, ui::MailComposeResult result,
                                                  const std::string& error) override {
        outcome.results.push_back(result);
        outcome.error = error;
    }
    Outcome outcome;
};

// The header's value, its folded lines joined.
std::string header(const std::string& message, const std::string& name) {
    // The header block runs up to and including the CRLF before the blank line. An extra CRLF is
    // prepended so the first header can be found with the same "\r\nName: " pattern as the rest.
    std::string head = "\r\n" + message.substr(0, message.find("\r\n\r\n") + 2);
    auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    std::string value;
    // The value starts after the CRLF, the name and ": ". When the next line begins with a space,
    // i = end + 1 and the loop's i += 2 step past the CRLF and that space. For example, "Subject:
    // a\r\n b\r\n" gives "ab".
    for (size_t i = at + name.size() + 4; i < head.size(); i += 2) {
        size_t end = head.find("\r\n", i);
        value += head.substr(i, end - i);
        // The last header line ends at head.size() - 2, so end + 2 reaches the size and the loop
        // stops.
        if (end + 2 >= head.size() || head[end + 2] != ' ') break;
        i = end + 1;  // the folded line goes on after its leading space
    }
    return value;
}

// Decodes "=?UTF-8?B?...?=" words back into text.
std::string decodedSubject(const std::string& value) {
    std::string out;
    std::regex word("=\\?UTF-8\\?B\\?([^?]*)\\?=");
    // Each encoded word's payload is decoded and appended with no separator, so a subject folded
    // into several words comes back whole. A payload that fails to decode adds "?".
    for (auto it = std::sregex_iterator(value.begin(), value.end(), word); it != std::sregex_iterator(); ++it)
        out += base::base64Decode((*it)[1].str()).value_or("?");
    // A value with no encoded words is returned unchanged.
    return out.empty() ? value : out;
}

std::string decodedBody(const std::string& message) {
    auto start = message.find("\r\n\r\n");
    std::string encoded;
    // The body is everything after the blank line, with CR and LF removed, so wrapped base64 lines
    // rejoin before decoding.
    for (char c : message.substr(start + 4))
        if (c != '\r' && c != '\n') encoded += c;
    // A body that is not base64 yields a marker string, so the comparison fails and shows that
    // marker.
    return base::base64Decode(encoded).value_or("<not base64>");
}

class MailComposeTest : public uitest::UiTest {
protected:
    // Each test starts with a root view controller on the window, so composers have something to
    // be presented from.
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        settle();
    }
    // Creates a composer with one recipient, a subject and a plain-text body, and presents it
    // without animation. The listener is set as its delegate.
    std::shared_ptr<ui::MailComposeViewController> present(const std::string& to, const std::string& subject,
                                                           const std::string& body) {
        auto composer = std::make_shared<ui::MailComposeViewController>();
        composer->setMailComposeDelegate(listener);
        composer->setToRecipients({to});
        composer->setSubject(subject);
        composer->setMessageBody(body, false);
        root->presentViewController(composer, false);
        settle();
        return composer;
    }
    std::vector<std::string> outbox() const { return base::files::list(ui::MailMessage::outboxPath()); }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(MailComposeTest, CanSendOnlyWithAnOutgoingAccount) {
    auto& settings = base::Settings::shared();
    for (auto [account, can] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"not an address", false}, {"me@example.org\r\nBcc: x@y.z", false}, {"me@example.org", true}}) {
        settings.set("MailAccountAddress", account);
        EXPECT_EQ(ui::MailComposeViewController::canSendMail(), can) << account;
    }
}

TEST_F(MailComposeTest, SendWritesTheMessageTheUserLeftIntoTheOutbox) {
    base::Settings::shared().set("MailAccountAddress", "me@example.org");
    present("business@vistrel.example", "商务合作（一个很长的主题，足以分成好几个编码字，确保折行后仍能还原）", "内容： \n联系方式：");
    // The user adds to the body below its last line.
    auto body = driver.findType<ui::TextView>();
    ASSERT_TRUE(body);
    ui::Rect area = automation::Driver::screenRect(*body);
    // Tapping 10 points inside the body's bottom-right corner puts the caret after its last line,
    // so the typed digits are appended there.
    ASSERT_TRUE(driver.tapAt({area.maxX() - 10, area.maxY() - 10}));
    ASSERT_TRUE(driver.type("13800000000"));
    ASSERT_TRUE(driver.tap(*driver.findByText("发送")));
    settle();

    // The error text is printed if the result is anything other than a single Sent.
    ASSERT_EQ(listener->outcome.results, std::vector{ui::MailComposeResult::Sent}) << listener->outcome.error;
    auto files = outbox();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(base::files::pathExtension(files[0]), "eml");
    auto read = base::files::readFile(base::files::join(ui::MailMessage::outboxPath(), files[0]));
    ASSERT_TRUE(read);
    const std::string& message = *read;
    EXPECT_EQ(header(message, "From"), "me@example.org");
    EXPECT_EQ(header(message, "To"), "business@vistrel.example");
    EXPECT_EQ(decodedSubject(header(message, "Subject")),
              "商务合作（一个很长的主题，足以分成好几个编码字，确保折行后仍能还原）");
    // The Date header comes from the test clock, so it is fixed for every run.
    EXPECT_EQ(header(message, "Date"), "Tue, 03 Nov 2015 13:07:45 +0000") << "the clock's moment";
    // The Message-ID must be one angle-bracketed token at the sending account's domain.
    EXPECT_TRUE(std::regex_match(header(message, "Message-ID"), std::regex("<[^<>@ ]+@example\\.org>")));
    EXPECT_EQ(header(message, "Content-Type"), "text/plain; charset=UTF-8");
    // The body's LF is written as CRLF, and the space before it is kept.
    EXPECT_EQ(decodedBody(message), "内容： \r\n联系方式：13800000000");
    // Every line ends in CRLF and none is longer than the standard's 78 characters.
    for (size_t at = 0, next; at < message.size(); at = next + 2) {
        // Any line without a CRLF terminator, any line longer than 78 characters, and any bare LF
        // inside a line all fail here.
        next = message.find("\r\n", at);
        ASSERT_NE(next, std::string::npos) << "an unterminated last line";
        EXPECT_LE(next - at, 78u);
        EXPECT_EQ(message.substr(at, next - at).find('\n'), std::string::npos);
    }
}

TEST_F(MailComposeTest, ReportsFailedAndWritesNothingWhenTheMessageCannotGo) {
    struct Case {
        const char* name;
        std::string account, to;
        bool blockOutbox;
    };
    const Case cases[] = {
        {"no account", "", "a@example.org", false},
        {"a recipient that smuggles a header", "me@example.org", "a@example.org\r\nBcc: spy@example.org", false},
        {"no recipient", "me@example.org", "", false},
        {"an outbox that cannot be written", "me@example.org", "a@example.org", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base::Settings::shared().set("MailAccountAddress", c.account);
        if (c.blockOutbox) {
            // A plain file at the outbox path keeps the outbox from being used as a folder.
            ASSERT_TRUE(base::files::writeAtomically(ui::MailMessage::outboxPath(), "a file, not a folder"));
        }
        // A new listener for each case means its results start out empty.
        listener = std::make_shared<Listener>();
        auto composer = present(c.to, "主题", "正文");
        composer->send();
        // The second send must not add to the results, which must hold exactly one Failed.
        composer->send();  // a second tap reports nothing more
        EXPECT_EQ(listener->outcome.results, std::vector{ui::MailComposeResult::Failed});
        EXPECT_FALSE(listener->outcome.error.empty());
        // When the outbox path is a file, it cannot be listed as a folder, so only the other cases
        // check that nothing was written.
        if (!c.blockOutbox) {
            EXPECT_TRUE(outbox().empty());
        }
        root->dismissViewController(false);
        settle();
        // Removes the outbox path, file or folder, so the next case starts without it.
        base::files::remove(ui::MailMessage::outboxPath());
    }
}

TEST_F(MailComposeTest, CancelReportsCancelledAndSendsNothing) {
    base::Settings::shared().set("MailAccountAddress", "me@example.org");
    present("a@example.org", "主题", "正文");
    // Taps the button labelled with that title and expects a single Cancelled result.
    ASSERT_TRUE(driver.tap(*driver.findByText("取消")));
    settle();
    EXPECT_EQ(listener->outcome.results, std::vector{ui::MailComposeResult::Cancelled});
    EXPECT_TRUE(outbox().empty());
}

TEST_F(MailComposeTest, AConfiguredMailProgramTakesTheMessageAndItsExitStatusCounts) {
    base::Settings::shared().set("MailAccountAddress", "me@example.org");
    // Exit status 0 must count as Sent, and the nonzero 75 must count as Failed.
    for (int status : {0, 75}) {
        SCOPED_TRACE(status);
        std::string received = home() + "/received-" + std::to_string(status);
        std::string program = home() + "/sendmail-" + std::to_string(status);
        // Records its arguments and what came on its input, as a sendmail would take it.
        std::ofstream(program) << "#!/bin/sh\necho \"$@\" > '" << received << ".args'\ncat > '" << received
                               << "'\nexit " << status << "\n";
        // The script has to be executable before it is configured as the mail program.
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        base::Settings::shared().set("MailProgram", program);
        listener = std::make_shared<Listener>();
        auto composer = present("a@example.org", "主题", "正文");
        composer->send();
        EXPECT_EQ(listener->outcome.results,
                  std::vector{status == 0 ? ui::MailComposeResult::Sent : ui::MailComposeResult::Failed});
        // The message reaches the program on its standard input with its headers intact.
        EXPECT_EQ(header(base::files::readFile(received).value_or(""), "To"), "a@example.org");
        // echo ends the recorded arguments with a newline, so the program must have been run with
        // exactly the arguments "-t -i".
        EXPECT_EQ(base::files::readFile(received + ".args").value_or(""), "-t -i\n");
        // Whether the program succeeds or fails, nothing is kept in the outbox.
        EXPECT_TRUE(outbox().empty()) << "handed over, not kept";
        root->dismissViewController(false);
        settle();
    }
}

}  // namespace
