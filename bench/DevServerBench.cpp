// The stand-in server (the program `make run` starts) under clients that misbehave: how much its
// resident memory grows while long bodies arrive, and how long the app's requests take while slow
// clients hold connections.
//
//   vistrel_bench_devserver [PROGRAM]  everything (release build for figures), against PROGRAM
//                                      (another build of the server, for a before and after)
//
// Steady memory: the server's resident set every 10,000 of 100,000 mixed requests.
// Memory: the server's peak resident set (VmHWM of its own process) before and after each body,
// every body sent by this process as it is made. Slow clients: N connections from one or several
// loopback addresses that sent half a request line and stay silent, then 5 requests as the app
// sends them, one after another; the median and the slowest are reported, and the slowest of the
// slow clients' connects (a second or more: a connection attempt dropped and sent again).

#include "SentBody.h"
#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "devserver/DevServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef VISTREL_DEVSERVER_PROGRAM
#define VISTREL_DEVSERVER_PROGRAM "vistrel-devserver"
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One of a process's memory figures in /proc/PID/status ("VmHWM:", "VmRSS:"), in KiB.
long statusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    }
    return -1;
}

long peakKiB(pid_t pid) { return statusKiB(pid, "VmHWM:"); }

// The server as a process of its own, on an ephemeral port.
struct ServerProcess {
    pid_t pid = -1;
    int port = 0;

    std::string program = VISTREL_DEVSERVER_PROGRAM;

    bool start(const std::string& scratch) {
        const std::string out = scratch + "/server.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string store = scratch + "/store";
        std::vector<std::string> args = {program, "--port", "0", "--store", store};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!spawned) return false;
        // It prints its address once it listens.
        for (int i = 0; i < 300 && port == 0; ++i) {
            std::ifstream in(out);
            std::string url;
            if (std::getline(in, url) && url.rfind("http://127.0.0.1:", 0) == 0) port = std::atoi(url.c_str() + 17);
            if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return port > 0;
    }
    ~ServerProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

httplib::Client client(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(120, 0);
    c.set_write_timeout(120, 0);
    return c;
}

void memoryFigures(const ServerProcess& server, const std::string& store) {
    constexpr size_t kLong = size_t(200) << 20;
    const std::string form = "application/x-www-form-urlencoded";
    const std::string multipart = "multipart/form-data; boundary=XX";
    const std::string fileHead = "--XX\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.jpg\"\r\n\r\n";

    // The store signs tokens with the secret kept in its folder: another server on that folder
    // issues one the program accepts.
    const std::string key = "bench-part.mp4";
    std::string token;
    {
        devserver::DevServer issuer(std::string(), store);
        if (issuer.start()) token = issuer.issueUploadToken(key);
    }
    const httplib::Headers authorised = {{"Authorization", "UpToken " + token}};
    const std::string uploads = "/buckets/vistrel-videos/objects/" + base::base64URLEncode(key) + "/uploads";
    auto started = client(server.port).Post(uploads, authorised, "", "text/plain");
    const std::string id =
        started ? base::json::parse(started->body).value_or(base::Json::object()).value("uploadId", "") : "";

    struct Case {
        const char* what;
        std::function<int()> send;
    };
    const std::vector<Case> cases = {
        {"64 MiB form, length announced", [&] {
             const testsupport::SentBody body{"content=", size_t(64) << 20};
             auto r = client(server.port).Post(
                 "/home/video/homeDaily.html", {}, body.total,
                 [&](size_t o, size_t, httplib::DataSink& s) { return body.provide(o, s); }, form);
             return r ? r->status : 0;
         }},
        {"200 MB form in chunks", [&] {
             const testsupport::SentBody body{"content=", kLong};
             auto r = client(server.port).Post(
                 "/home/video/homeDaily.html", {}, [&](size_t o, httplib::DataSink& s) { return body.provide(o, s); }, form);
             return r ? r->status : 0;
         }},
        {"200 MB picture form in chunks", [&] {
             const testsupport::SentBody body{fileHead, kLong};
             auto r = client(server.port).Post(
                 "/home/member/uploadAvatar.html", {},
                 [&](size_t o, httplib::DataSink& s) { return body.provide(o, s); }, multipart);
             return r ? r->status : 0;
         }},
        {"200 MB form of names, chunks", [&] {
             // Parts with long names and no values: the form's bytes are all names and headers.
             const std::string part = "--XX\r\nContent-Disposition: form-data; name=\"" + std::string(4000, 'n') +
                                      "\"\r\n\r\n\r\n";
             auto r = client(server.port).Post(
                 "/home/video/homeDaily.html", {},
                 [&](size_t o, httplib::DataSink& s) {
                     if (o >= kLong) {
                         s.done();
                         return true;
                     }
                     return s.write(part.data() + o % part.size(), part.size() - o % part.size());
                 },
                 multipart);
             return r ? r->status : 0;
         }},
        {"200 MB store part", [&] {
             const testsupport::SentBody body{"", kLong};
             auto r = client(server.port).Put(
                 uploads + "/" + id + "/1", authorised, body.total,
                 [&](size_t o, size_t, httplib::DataSink& s) { return body.provide(o, s); }, "application/octet-stream");
             return r ? r->status : 0;
         }},
    };
    std::printf("the server's peak resident memory while long bodies arrive (0: the connection was cut):\n");
    for (const auto& c : cases) {
        const long before = peakKiB(server.pid);
        const auto start = Clock::now();
        const int status = c.send();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("  %-30s answered %3d in %5.2f s; peak %6.1f MiB -> %6.1f MiB\n", c.what, status, seconds,
                    before / 1024.0, peakKiB(server.pid) / 1024.0);
    }
}

// A connection from `from` (any of 127/8) that sent half a request line and says no more; the
// seconds its connect took go to `connectSeconds`.
int slowConnection(int port, const std::string& from, double& connectSeconds) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = Clock::now();
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    connectSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string half = "POST /home/video/homeDaily.html HTTP/1.1\r\nHo";
    ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
    return fd;
}

// Slow clients from one address, then from several (127.0.0.2 on), opened in a burst from threads
// of their own; a request not answered within 30 s counts as not served and ends its row.
void slowClientFigures(const ServerProcess& server) {
    std::printf("the app's requests beside clients that send slowly:\n");
    struct Row {
        int addresses, perAddress;
    };
    for (const Row row : {Row{1, 0}, Row{1, 16}, Row{1, 64}, Row{1, 256}, Row{3, 32}, Row{49, 32}}) {
        std::vector<int> fds(size_t(row.addresses * row.perAddress), -1);
        std::vector<double> connectSeconds(fds.size(), 0);
        std::vector<std::thread> openers;
        for (int a = 0; a < row.addresses; ++a) {
            openers.emplace_back([&, a] {
                const std::string from = "127.0.0." + std::to_string(2 + a);
                for (int i = 0; i < row.perAddress; ++i) {
                    const size_t at = size_t(a * row.perAddress + i);
                    fds[at] = slowConnection(server.port, from, connectSeconds[at]);
                }
            });
        }
        for (auto& opener : openers) opener.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<double> ms;
        int served = 0;
        for (int i = 0; i < 5; ++i) {
            auto c = client(server.port);
            c.set_read_timeout(30, 0);
            const auto start = Clock::now();
            auto r = c.Post("/home/video/homeDaily.html?page=1", "", "application/x-www-form-urlencoded");
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!r || r->status != 200) break;
            ++served;
        }
        std::sort(ms.begin(), ms.end());
        const double slowestConnect = connectSeconds.empty() ? 0 : *std::max_element(connectSeconds.begin(), connectSeconds.end());
        const long refused = std::count(fds.begin(), fds.end(), -1);
        std::printf("  %2d address(es) x %3d slow: %d of 5 served, median %8.1f ms, slowest %8.1f ms; "
                    "slowest connect %5.2f s, %ld not connected\n",
                    row.addresses, row.perAddress, served, ms[ms.size() / 2], ms.back(), slowestConnect, refused);
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
        // The server lets go of them before the next row.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

long residentKiB(pid_t pid) { return statusKiB(pid, "VmRSS:"); }

// The server's resident memory over many requests of every kind the app sends that store nothing
// (each a form, a picture form, a form of 250 KB, a picture, a range of a clip), four clients at
// once on kept-alive connections: it may rise while its pools warm, and then stays.
void steadyMemoryFigures(const ServerProcess& server) {
    constexpr int kRequests = 100000, kClients = 4, kReport = 10000;
    const std::string form = "application/x-www-form-urlencoded";
    const std::string longForm = "content=" + std::string(250 << 10, 'c');
    const httplib::MultipartFormDataItems pictureForm = {{"page", "1", "", ""},
                                                         {"files", std::string(4096, 'j'), "a.jpg", "image/jpeg"}};
    std::atomic<int> sent{0}, failed{0};
    auto request = [&](httplib::Client& c, int n) -> httplib::Result {
        switch (n % 8) {
            case 0: return c.Post("/home/video/homeDaily.html?page=" + std::to_string(n % 5 + 1), "", form);
            case 1: return c.Post("/home/search/searchVideo.html", "name=%E6%98%9F&sort=time&page=1", form);
            case 2: return c.Post("/home/video/homeDaily.html", pictureForm);
            case 3: return c.Post("/home/video/homeDaily.html", n % 40 == 3 ? longForm : "page=2", form);
            case 4: return c.Get("/static/covers/cover01.png");
            case 5: return c.Get("/static/clips/clip01.mp4", {{"Range", "bytes=0-65535"}});
            case 6: return c.Post("/home/index/updateVersion.html?target=i_vstl&build=1", "", form);
            default: return c.Post("/home/index/launchImage.html?target=i_vstl&time=", "", form);
        }
    };
    auto one = [&](httplib::Client& c, int n) {
        auto r = request(c, n);
        if (!r || r->status >= 400) ++failed;
    };
    std::printf("the server's resident memory over %d mixed requests (%d clients):\n", kRequests, kClients);
    std::printf("  %6d requests: %6.1f MiB\n", 0, residentKiB(server.pid) / 1024.0);
    for (int done = 0; done < kRequests; done += kReport) {
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&] {
                auto c = client(server.port);
                c.set_keep_alive(true);
                for (int n; (n = sent++) < done + kReport;) one(c, n);
            });
        }
        for (auto& t : clients) t.join();
        sent = done + kReport;
        std::printf("  %6d requests: %6.1f MiB (peak %6.1f MiB), %d failed\n", done + kReport,
                    residentKiB(server.pid) / 1024.0, peakKiB(server.pid) / 1024.0, failed.load());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The slow clients hold a descriptor each, on this side too.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    char pattern[] = "/tmp/vistrel-bench-devserver-XXXXXX";
    const std::string scratch = ::mkdtemp(pattern) ? pattern : "";
    if (scratch.empty()) return 1;
    int status = 0;
    {
        ServerProcess server;
        if (argc > 1) server.program = argv[1];
        if (server.start(scratch)) {
            steadyMemoryFigures(server);
            slowClientFigures(server);
            memoryFigures(server, scratch + "/store");
        } else {
            std::fprintf(stderr, "the stand-in server did not start\n");
            status = 1;
        }
    }
    base::files::remove(scratch);
    return status;
}
