/*
 * Turns a MailMessage into message text and delivers it. rfc5322 refuses any sender or recipient
 * that isPlainMailAddress rejects, then writes headers with the subject in RFC 2047 encoded words,
 * a GMT date and a Message-ID, and a body with CRLF line ends in base64 lines of 76 characters.
 * deliver stamps the time and an id from time, process id and a counter, then either pipes the
 * text into the configured mail program or writes it atomically into the outbox as the id's part
 * before '@' plus ".eml".
 */
#include "ui/MailMessage.h"

#include "base/Base64.h"
#include "base/Clock.h"
#include "base/Date.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "base/Settings.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ui {

namespace {

bool isAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Header values must stay on one line, so each CR or LF becomes a space.
std::string withoutLineBreaks(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// RFC 2047 encoded words, split between UTF-8 sequences.
std::string encodedSubject(const std::string& subject) {
    std::string clean = withoutLineBreaks(subject);
    // Pure ASCII goes out as it is; anything else becomes base64 words.
    if (isAscii(clean)) return clean;
    std::string out;
    size_t i = 0;
    while (i < clean.size()) {
        size_t end = i;
        // 42 bytes become 56 base64 characters: with "=?UTF-8?B?", "?=" and "Subject: " the first
        // line stays within the standard's 78 characters.
        while (end < clean.size()) {
            // Steps over one UTF-8 sequence, the lead byte plus its 10xxxxxx continuation bytes,
            // so a word never ends inside a character; three-byte characters fit 14 to a word.
            size_t next = end + 1;
            while (next < clean.size() && (static_cast<unsigned char>(clean[next]) & 0xC0) == 0x80) ++next;
            if (next - i > 42) break;
            end = next;
        }
        // Only when a single sequence alone exceeds 42 bytes, a long run of continuation bytes;
        // without this the loop would never advance.
        if (end == i) end = clean.size();  // a broken sequence: take the rest in one word
        // Later words go on folded continuation lines, CRLF then a space.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base::base64Encode(clean.substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

std::string rfc5322Date(double date) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto c = base::componentsOf(date, base::TimeZone::gmt());
    // floor keeps dates before 1970 on the right day: -1 second gives day -1 and (-1 + 7 + 4) % 7
    // = 3, Wed; day 0 gives 4, Thu.
    long long daysSinceEpoch = static_cast<long long>(std::floor(date / 86400));
    int weekday = int(((daysSinceEpoch % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[weekday], c.day, months[c.month - 1],
                  c.year, c.hour, c.minute, c.second);
    return buf;
}

// Every CR is dropped and every LF becomes CRLF, so "a\r\nb" and "a\nb" both give "a\r\nb" and a
// lone CR vanishes; the reserve allows one extra byte per 16.
std::string canonicalLines(const std::string& body) {
    std::string out;
    out.reserve(body.size() + body.size() / 16);
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r') continue;
        if (body[i] == '\n') out += "\r\n";
        else out += body[i];
    }
    return out;
}

// Each 76-character slice gets its own CRLF, the last one too; an empty body gives no lines at
// all.
std::string foldedBase64(const std::string& data) {
    std::string encoded = base::base64Encode(data), out;
    for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
    return out;
}

// The part after the last '@'; an address without one gives "localhost".
std::string domainOf(const std::string& address) {
    auto at = address.rfind('@');
    return at == std::string::npos ? "localhost" : address.substr(at + 1);
}

// Milliseconds, process id and a counter: two ids made in the same millisecond by one process
// still differ, e.g. 5000.42.1 and 5000.42.2 at date 5.0 in process 42.
std::string newMessageId(double date, const std::string& from) {
    static std::atomic<unsigned> counter{0};
    return std::to_string(static_cast<long long>(date * 1000)) + "." + std::to_string(getpid()) + "." +
           std::to_string(++counter) + "@" + domainOf(from);
}

// The child's standard input is the pipe's read end and it closes its copy of the write end; the
// parent closes the read end after spawning, so the child sees end of input once the parent closes
// the write end. posix_spawn does not search PATH, so the setting must give the program's path.
bool runMailProgram(const std::string& program, const std::string& message, std::string& error) {
    int in[2];
    if (pipe(in) != 0) {
        error = "cannot open a pipe to the mail program";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    const char* argv[] = {program.c_str(), "-t", "-i", nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (spawned != 0) {
        close(in[1]);
        error = "the mail program " + program + " cannot be started";
        return false;
    }
    bool written = true;
    // write may take only part of the buffer; the loop resumes from done and stops on an error or
    // a zero-byte write.
    for (size_t done = 0; done < message.size();) {
        ssize_t n = write(in[1], message.data() + done, message.size() - done);
        if (n <= 0) {
            written = false;
            break;
        }
        done += size_t(n);
    }
    // Closed even after a failed write; the child is then waited for, retrying when a signal
    // interrupts the wait.
    close(in[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Success needs the whole message written and a normal exit with status 0.
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the mail program " + program + " did not take the message";
        return false;
    }
    return true;
}

}  // namespace

// Exactly one '@' with something on both sides: "a@b" passes, "@b", "a@" and "a@b@c" fail.
bool isPlainMailAddress(const std::string& address) {
    auto at = address.find('@');
    if (at == 0 || at == std::string::npos || at + 1 >= address.size() || address.find('@', at + 1) != std::string::npos)
        return false;
    // Any control byte, space or DEL, or a character that could start a second address, a comment
    // or a quoted part, rejects the address; bytes from 0x80 up pass.
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7F || c == ',' || c == ';' || c == '<' || c == '>' || c == '"' || c == '(' || c == ')')
            return false;
    return true;
}

std::string MailMessage::rfc5322(double date, const std::string& messageId) const {
    // Every address is checked before any text is built, so one bad address gives empty output
    // rather than a partial message.
    if (!isPlainMailAddress(from) || to.empty()) return {};
    std::string recipients;
    for (const auto& address : to) {
        if (!isPlainMailAddress(address)) return {};
        recipients += (recipients.empty() ? "" : ", ") + address;
    }
    std::string text;
    text += "From: " + from + "\r\n";
    text += "To: " + recipients + "\r\n";
    text += "Subject: " + encodedSubject(subject) + "\r\n";
    text += "Date: " + rfc5322Date(date) + "\r\n";
    text += "Message-ID: <" + withoutLineBreaks(messageId) + ">\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    text += "\r\n";
    text += foldedBase64(canonicalLines(body));
    return text;
}

std::string MailMessage::accountAddress() {
    std::string address = base::Settings::shared().get("MailAccountAddress");
    // A malformed setting counts as none, so canSendMail is false for it too.
    return isPlainMailAddress(address) ? address : std::string();
}

std::string MailMessage::outboxPath() { return base::files::join(base::Sandbox::library(), "Outbox"); }

bool MailMessage::deliver(const MailMessage& message, std::string& error) {
    double date = base::Clock::wallNow();
    std::string id = newMessageId(date, message.from);
    std::string text = message.rfc5322(date, id);
    if (text.empty()) {
        error = "the sender or a recipient is not a mail address";
        return false;
    }
    std::string program = base::Settings::shared().get("MailProgram");
    // A configured program replaces the outbox: when it fails, nothing is written to the outbox
    // instead.
    if (!program.empty()) return runMailProgram(program, text, error);

    std::string outbox = outboxPath();
    if (!base::files::createDirectory(outbox)) {
        error = "cannot create the outbox " + outbox;
        return false;
    }
    // The file name is the id without its domain, e.g. 5000.42.1.eml.
    std::string name = id.substr(0, id.find('@')) + ".eml";
    if (!base::files::writeAtomically(base::files::join(outbox, name), text)) {
        error = "cannot write the message into the outbox";
        return false;
    }
    return true;
}

}  // namespace ui
