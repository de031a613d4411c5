#pragma once
// One outgoing mail as the composer leaves it: written as an RFC 5322 message (UTF-8 plain text,
// base64 body, encoded subject) and delivered through the outgoing account of the settings.
//
// Settings: "MailAccountAddress" is the account's address (the sender); without it no mail can be
// sent. "MailProgram", when set, names a sendmail-compatible program that takes the message on its
// standard input (run as `program -t -i`, no shell); otherwise the message goes into the outbox
// folder of the home's Library, from where the desktop's own mail setup may pick it up.

#include <string>
#include <vector>

namespace ui {

struct MailMessage {
    std::string from;
    std::vector<std::string> to;
    std::string subject;
    std::string body;  // plain text, '\n' between lines

    // The message text, CRLF line ends. Empty when an address is not a plain mailbox address
    // (a line break or a second address smuggled into one could add headers or recipients).
    std::string rfc5322(double date, const std::string& messageId) const;

    // The configured account's address; empty when none is configured.
    static std::string accountAddress();
    // The outbox folder: <home>/Library/Outbox.
    static std::string outboxPath();
    // Writes or hands over the message; true only once it is written to the outbox or the mail
    // program took it (exit status 0). `error` says why not.
    static bool deliver(const MailMessage& message, std::string& error);
};

// A plain mailbox address: local@domain, no spaces, line breaks, commas or angle brackets.
bool isPlainMailAddress(const std::string& address);

}  // namespace ui
