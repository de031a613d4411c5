// The process a page's scripts run in (started by PageScript, one per page). It parses the page
// from the same markup as the app, so both hold the same elements under the same indexes, runs
// each script it is sent, and tells the app every change a script makes as it makes it. The app
// stops it, with SIGKILL, when a script outlasts its time; past its memory cap it says so and
// ends itself.
//
// Talks over the stream socket on descriptor 3; ends when the app closes it.

#include "web/HtmlDocument.h"
#include "web/ScriptEngine.h"
#include "web/ScriptMessage.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kSocket = 3;
// The page's markup is the largest thing the app sends.
constexpr size_t kMaxMessageBytes = size_t(256) << 20;

class Runner : public web::ScriptEngine::Host {
public:
    web::ScriptMessageReader reader{kMaxMessageBytes};

    // Blocks until a whole message is in; nullopt when the app has gone.
    std::optional<web::ScriptMessage> receive() {
        for (;;) {
            if (auto message = reader.next()) return message;
            if (reader.broken()) return std::nullopt;
            char buffer[1 << 16];
            const ssize_t n = ::recv(kSocket, buffer, sizeof buffer, 0);
            if (n <= 0) return std::nullopt;
            reader.feed(buffer, size_t(n));
        }
    }
    void send(const web::ScriptMessage& message) {
        if (!web::sendAll(kSocket, web::encodeScriptMessage(message))) std::_Exit(0);
    }

    void attributeChanged(web::Node& node, const std::string& name) override {
        send({"attr", std::to_string(node.index), name, node.attribute(name).value_or("")});
    }
    void contentChanged(web::Node& node) override { send({"text", std::to_string(node.index), node.textContent()}); }
    void titleChanged() override { send({"title", engine->document().title()}); }
    void play(web::Node& node) override { send({"play", std::to_string(node.index)}); }
    void pause(web::Node& node) override { send({"pause", std::to_string(node.index)}); }
    bool isPaused(const web::Node& node) override {
        send({"paused?", std::to_string(node.index)});
        auto answer = receive();
        if (!answer) std::_Exit(0);
        return answer->size() == 2 && (*answer)[0] == "paused" && (*answer)[1] == "1";
    }
    void log(const std::string& line) override { send({"log", line}); }
    // Nothing of the page is left to keep: the app hears why, and the process ends at once.
    void memoryExhausted() override {
        send({"memory"});
        std::_Exit(0);
    }

    std::unique_ptr<web::HtmlDocument> document;
    std::unique_ptr<web::ScriptEngine> engine;
};

}  // namespace

int main() {
    Runner runner;
    auto open = runner.receive();
    if (!open || open->size() != 4 || (*open)[0] != "open") return 1;
    const size_t memoryLimit = std::strtoull((*open)[3].c_str(), nullptr, 10);
    runner.document = web::HtmlDocument::parse((*open)[1]);
    runner.engine = std::make_unique<web::ScriptEngine>(*runner.document, (*open)[2], runner, memoryLimit);
    if (!runner.engine->isReady()) return 1;
    runner.send({"ready", std::to_string(runner.document->elementCount())});
    while (auto command = runner.receive()) {
        if (command->size() != 2) return 1;
        const std::string& op = (*command)[0];
        std::string outcome;
        bool ok = false;
        if (op == "run") {
            ok = runner.engine->run((*command)[1], &outcome);
        } else if (op == "evaluate") {
            ok = runner.engine->evaluate((*command)[1], outcome);
        } else {
            return 1;
        }
        runner.send({"done", ok ? "1" : "0", outcome});
    }
    runner.engine.reset();
    return 0;
}
