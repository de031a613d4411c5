// The cloud upload client beside curl, both sending the same 200 MiB file to the same stand-in
// store over loopback, in one run; then an upload killed midway and started again.
//
//   vistrel_bench_upload            everything (release build for figures)
//
// Throughput: curl moves the file as one part (initiate, one PUT of the whole file, complete), the
// client in its own 4 MiB parts; each runs as a process of its own, three rounds each, alternating,
// median reported. The client's peak resident memory shows it does not grow with the file.
// Resume: the client is killed (SIGKILL) once half of the parts are stored, then started again with
// the same key and token; the parts it sends again that the store already held are counted.

#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "base/RunLoop.h"
#include "devserver/DevServer.h"
#include "net/CloudUploadManager.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// 200 << 20 bytes is 200 MiB, or 209,715,200 bytes. With 4 MiB parts that comes to 50 parts.
constexpr uint64_t kFileSize = uint64_t(200) << 20;
constexpr uint64_t kPartSize = net::CloudUploadConfig::kDefaultPartSize;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Reads VmHWM, the kernel's peak resident set size for this process in kB, from /proc/self/status.
// strtol skips the spaces after the six-character "VmHWM:" prefix and stops at " kB". Returns -1
// when no such line is found.
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Child mode: one upload with the client, then "ok|fail <peak KiB>".
int uploadChild(char** argv) {
    // The argv layout is the one main passes when it spawns itself: [1] "--upload", [2] base URL,
    // [3] object key, [4] upload token, [5] file path, [6] resume-records location. main checks
    // argc == 7 first. Every child gets the same records location, so a restarted child sees what
    // a killed one recorded.
    const std::string base = argv[2], key = argv[3], token = argv[4], file = argv[5], records = argv[6];
    net::CloudUploadConfig config;
    config.uploadBaseURL = base;
    // The second callback ignores its first argument and maps the path to its base64url form.
    net::CloudUploadManager manager(net::UploadResumeRecorder::create(records),
                                    [](const std::string&, const std::string& path) {
                                        return base::base64URLEncode(path);
                                    },
                                    config);
    bool done = false, ok = false;
    // The completion handler only records the outcome. The runUntil below polls `done`, and that
    // is what lets this function return.
    manager.putFile(file, key, token, {}, [&](const net::CloudUploadResponse& r, const std::string&) {
        done = true;
        ok = r.ok;
        if (!ok) std::fprintf(stderr, "upload failed: %d %s\n", r.statusCode, r.error.c_str());
    });
    // Waits at most 600 seconds. On timeout `ok` is still false, so the child prints "fail" and
    // exits 1.
    base::RunLoop::main().runUntil([&] { return done; }, 600);
    // main parses this line: exit 0 means it starts with "ok ", so the peak is read from character
    // 3 on.
    std::printf("%s %ld\n", ok ? "ok" : "fail", peakResidentKiB());
    return ok ? 0 : 1;
}

// posix_spawnp looks the program up on PATH. Only stdout is redirected, to outputFile (created or
// truncated, mode 0600), while stderr stays the parent's. Returns -1 if the spawn fails. The argv
// pointers borrow from `args`, which outlives the call.
pid_t spawn(const std::vector<std::string>& args, const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returns the child's exit code, or -1 if it could not be started or ended by a signal.
int run(const std::vector<std::string>& args, const std::string& outputFile) {
    const pid_t pid = spawn(args, outputFile);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A missing or unreadable file reads as the empty string, so a parse of it fails and falls back to
// an empty object below.
std::string readAll(const std::string& path) { return base::files::readFile(path).value_or(""); }

std::string uploadsURL(const devserver::DevServer& server, const std::string& key) {
    return server.baseURL() + "buckets/vistrel-videos/objects/" + base::base64URLEncode(key) + "/uploads";
}

// initiate, one PUT of the whole file, complete: all by the curl program.
bool curlUpload(const devserver::DevServer& server, const std::string& key, const std::string& file,
                const std::string& scratch) {
    // Each curl call sends the token issued for this key.
    const std::string auth = "Authorization: UpToken " + server.issueUploadToken(key);
    const std::string out = scratch + "/curl.out";
    const std::string url = uploadsURL(server, key);
    // Initiates with an empty-bodied POST, whose JSON reply carries "uploadId". If the reply does
    // not parse, `id` ends up empty.
    if (run({"curl", "-sS", "-X", "POST", "--data-binary", "", "-H", auth, url}, out) != 0) return false;
    const std::string id = base::json::parse(readAll(out)).value_or(base::Json::object()).value("uploadId", "");
    // -T sends the whole file as one PUT. The empty "Expect:" header stops curl from asking for
    // 100-continue and pausing for the go-ahead before the body.
    if (run({"curl", "-sS", "-T", file, "-H", auth, "-H", "Expect:", "-H", "Content-Type: application/octet-stream",
             url + "/" + id + "/1"},
            out) != 0) {
        return false;
    }
    const std::string etag = base::json::parse(readAll(out)).value_or(base::Json::object()).value("etag", "");
    // The nested braces build {"parts":[{"partNumber":1,"etag":...}]}, a list holding one part.
    const base::Json parts = {{"parts", {{{"partNumber", 1}, {"etag", etag}}}}};
    // curl -sS without --fail exits 0 even on an HTTP error status. The hasStoredObject check is
    // therefore what tells whether the upload actually completed.
    return run({"curl", "-sS", "-X", "POST", "-H", auth, "-H", "Content-Type: application/json", "--data-binary",
                parts.dump(), url + "/" + id},
               out) == 0 &&
           server.hasStoredObject(key);
}

// Counts logged PUTs to this key's uploads whose body is a complete part. Part n, taken as the
// number after the last '/', should carry kPartSize bytes; the last part carries the remainder
// instead. With 4 MiB parts, part 50 expects min(4 MiB, 200 − 49·4 MiB) = 4 MiB. A PUT logged with
// a shorter body is not counted.
size_t storedPartsOf(const devserver::DevServer& server, const std::string& key) {
    size_t count = 0;
    const std::string prefix = "/buckets/vistrel-videos/objects/" + base::base64URLEncode(key) + "/uploads/";
    for (const auto& r : server.requests()) {
        if (r.method == "PUT" && r.path.rfind(prefix, 0) == 0 && r.bodySize > 0) {
            const uint64_t number = std::stoull(r.path.substr(r.path.rfind('/') + 1));
            const uint64_t expected = std::min(kPartSize, kFileSize - (number - 1) * kPartSize);
            if (r.bodySize == expected) ++count;
        }
    }
    return count;
}

// Takes its vector by value, so sorting leaves the caller's untouched. With three rates it returns
// the middle one, index 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode: the benchmark re-executes its own binary, so each client upload runs in a fresh
    // process whose peak RSS reflects that upload alone.
    if (argc == 7 && std::strcmp(argv[1], "--upload") == 0) return uploadChild(argv);

    char scratchPattern[] = "/tmp/vistrel-bench-upload-XXXXXX";
    // The scratch directory holds the store, the test file, child outputs and resume records, and
    // it is removed at the end.
    const std::string scratch = mkdtemp(scratchPattern);
    devserver::DevServer server({}, scratch + "/store");
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the stand-in store\n");
        return 1;
    }
    const std::string file = scratch + "/recording.mov";
    {
        std::ofstream out(file, std::ios::binary);
        // Writes 200 blocks of 1 MiB each (131,072 words of 8 bytes) from a fixed-seed generator.
        // Only one block is held in memory, and the bytes are the same on every run.
        std::mt19937_64 engine(42);
        std::vector<uint64_t> block((1 << 20) / 8);
        for (uint64_t written = 0; written < kFileSize; written += 1 << 20) {
            for (auto& word : block) word = engine();
            out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
        }
    }
    const std::string self = "/proc/self/exe";
    char selfPath[4096] = {};
    // readlink does not NUL-terminate, hence the size − 1 and the explicit length. If it fails,
    // argv[0] is used, which posix_spawnp resolves via PATH.
    const ssize_t length = readlink(self.c_str(), selfPath, sizeof selfPath - 1);
    const std::string program = length > 0 ? std::string(selfPath, size_t(length)) : argv[0];
    const double mib = double(kFileSize) / double(1 << 20);

    std::vector<double> curlRates, clientRates;
    long clientPeak = 0;
    // Each round runs curl and then the client, each on a fresh key. Each stored object is removed
    // afterwards, so only one copy sits on disk at a time.
    for (int round = 0; round < 3; ++round) {
        const std::string curlKey = "bench-curl-" + std::to_string(round) + ".mp4";
        auto t0 = std::chrono::steady_clock::now();
        if (!curlUpload(server, curlKey, file, scratch)) {
            std::fprintf(stderr, "curl upload failed\n");
            return 1;
        }
        // Example: 200 MiB in 2.5 s gives 80 MiB/s. The timed span includes starting the three
        // curl processes.
        curlRates.push_back(mib / seconds(std::chrono::steady_clock::now() - t0));
        base::files::remove(server.storedObjectPath(curlKey));

        const std::string key = "bench-client-" + std::to_string(round) + ".mp4";
        t0 = std::chrono::steady_clock::now();
        const int status = run({program, "--upload", server.baseURL(), key, server.issueUploadToken(key), file,
                                scratch + "/records"},
                               scratch + "/client.out");
        const double elapsed = seconds(std::chrono::steady_clock::now() - t0);
        if (status != 0) {
            std::fprintf(stderr, "client upload failed: %s\n", readAll(scratch + "/client.out").c_str());
            return 1;
        }
        clientRates.push_back(mib / elapsed);
        // Keeps the largest peak over the three client runs.
        clientPeak = std::max(clientPeak, std::strtol(readAll(scratch + "/client.out").c_str() + 3, nullptr, 10));
        base::files::remove(server.storedObjectPath(key));
    }
    const double curlRate = median(curlRates), clientRate = median(clientRates);
    std::printf("upload of %.0f MiB over loopback (median of 3)\n", mib);
    std::printf("  curl (one part)            %8.1f MiB/s\n", curlRate);
    std::printf("  client (%llu MiB parts)      %8.1f MiB/s   %.2fx curl   peak RSS %ld KiB\n",
                (unsigned long long)(kPartSize >> 20), clientRate, clientRate / curlRate, clientPeak);

    // Killed midway, then started again.
    const std::string key = "bench-killed.mp4";
    const std::string token = server.issueUploadToken(key);
    // Rounds up: (209,715,200 + P − 1) / P. With 4 MiB parts that is 50.
    const size_t parts = size_t((kFileSize + kPartSize - 1) / kPartSize);
    // Clearing the log leaves only this child's requests for storedPartsOf to scan.
    server.clearLog();
    const pid_t child = spawn({program, "--upload", server.baseURL(), key, token, file, scratch + "/records"},
                              scratch + "/killed.out");
    while (storedPartsOf(server, key) < parts / 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // SIGKILL gives the child no chance to run handlers or flush anything. waitpid then reaps it.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Recounts after the reap, so parts finished between the last poll and the kill are included.
    const size_t storedBeforeKill = storedPartsOf(server, key);
    // After this, requests() holds only the restarted run's traffic.
    server.clearLog();
    // Uses the same key, token and records location as the killed run.
    if (run({program, "--upload", server.baseURL(), key, token, file, scratch + "/records"}, scratch + "/resumed.out") != 0) {
        std::fprintf(stderr, "resumed upload failed: %s\n", readAll(scratch + "/resumed.out").c_str());
        return 1;
    }
    size_t sentAgain = 0;
    // Every PUT of the restart is counted, whatever its size.
    for (const auto& r : server.requests()) sentAgain += r.method == "PUT" ? 1 : 0;
    // Any PUT beyond the parts still missing is a resend. Example: killed at 26 of 50 leaves 24
    // missing, so a restart that sent 25 resent 1.
    const size_t missing = parts - storedBeforeKill;
    // Compares the two files byte for byte, reading both whole into memory, 200 MiB each.
    const bool identical = readAll(server.storedObjectPath(key)) == readAll(file);
    std::printf("killed after %zu of %zu parts stored; the restart sent %zu parts, %zu of them already stored; "
                "object %s\n",
                storedBeforeKill, parts, sentAgain, sentAgain > missing ? sentAgain - missing : 0,
                identical ? "identical to the file" : "DIFFERS from the file");
    server.stop();
    base::files::remove(scratch);
    // Only the identity check decides the exit status; the throughput figures never fail the run.
    return identical ? 0 : 1;
}
