/*
 * Persists a dictionary of Values as one JSON file. toJson and fromJson map each Value type to
 * JSON, and byte data becomes a one-key "$data" object holding base64. The constructor loads the
 * file; a file that cannot be read or decoded is renamed aside and the store starts empty, and if
 * the rename fails writable_ goes false. Each setObject or removeObject rewrites the whole file
 * under mutex_ through saveLocked, and unsaved_ records a failed write for synchronize() to retry.
 * standard() keeps one instance per preferences path in a map that is never freed, and
 * resetStandard() detaches instances without destroying them.
 */
#include "base/UserDefaults.h"

#include "base/Clock.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Sandbox.h"

#include <cstring>
#include <map>
#include <memory>

namespace base {
namespace {

// Data is kept as {"$data": "<base64>"}; everything else maps onto JSON directly, with integers
// and doubles kept apart by the JSON number kind.
constexpr const char* kDataTag = "$data";
// A character's index in this string is its 6-bit value.
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const Data& d) {
    std::string out;
    // Four characters per group of three bytes, rounded up: 5 bytes need (7/3)*4 = 8.
    out.reserve((d.size() + 2) / 3 * 4);
    for (size_t i = 0; i < d.size(); i += 3) {
        uint32_t n = uint32_t(d[i]) << 16;
        if (i + 1 < d.size()) n |= uint32_t(d[i + 1]) << 8;
        if (i + 2 < d.size()) n |= d[i + 2];
        out += kB64[(n >> 18) & 63];
        out += kB64[(n >> 12) & 63];
        // A short last group is padded: one byte left gives two characters then "==", and two
        // bytes give three then "=".
        out += i + 1 < d.size() ? kB64[(n >> 6) & 63] : '=';
        out += i + 2 < d.size() ? kB64[n & 63] : '=';
    }
    return out;
}

// Each character adds 6 bits to acc, and a byte is emitted whenever 8 or more bits are pending.
// Decoding stops at the first '=', and fewer than 8 leftover bits are dropped.
std::optional<Data> unbase64(const std::string& s) {
    Data out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        if (c == '=') break;
        const char* p = std::strchr(kB64, c);
        // strchr would match the terminating NUL, hence the c == 0 check. Any character outside
        // the alphabet, whitespace included, fails the whole decode.
        if (!p || c == 0) return std::nullopt;
        acc = (acc << 6) | uint32_t(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((acc >> bits) & 0xFF));
        }
    }
    return out;
}

Json toJson(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: return nullptr;
        case Value::Type::Bool: return v.toBool();
        case Value::Type::Integer: return v.toInt();
        case Value::Type::Double: return v.toDouble();
        case Value::Type::String: return v.toString();
        case Value::Type::Data: return Json{{kDataTag, base64(v.toData())}};
        case Value::Type::Array: {
            Json a = Json::array();
            for (const auto& e : v.toArray()) a.push_back(toJson(e));
            return a;
        }
        case Value::Type::Dictionary: {
            Json o = Json::object();
            for (const auto& [k, e] : v.toDictionary()) o[k] = toJson(e);
            return o;
        }
    }
    // Reached only for a type outside the listed cases.
    return nullptr;
}

std::optional<Value> fromJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return Value();
        case Json::value_t::boolean: return Value(j.get<bool>());
        case Json::value_t::number_integer: return Value(j.get<int64_t>());
        // Unsigned JSON numbers are read back as Integer values.
        case Json::value_t::number_unsigned: return Value(int64_t(j.get<uint64_t>()));
        case Json::value_t::number_float: return Value(j.get<double>());
        case Json::value_t::string: return Value(j.get<std::string>());
        case Json::value_t::array: {
            Array a;
            for (const auto& e : j) {
                auto v = fromJson(e);
                // One bad element, such as malformed "$data", fails the whole value, so load()
                // treats the file as corrupt.
                if (!v) return std::nullopt;
                a.push_back(std::move(*v));
            }
            return Value(std::move(a));
        }
        case Json::value_t::object: {
            // Only a one-key object whose "$data" is a string reads as Data; more keys or a
            // non-string "$data" give an ordinary dictionary.
            if (j.size() == 1 && j.contains(kDataTag) && j[kDataTag].is_string()) {
                auto d = unbase64(j[kDataTag].get<std::string>());
                if (!d) return std::nullopt;
                return Value(std::move(*d));
            }
            Dictionary d;
            for (auto it = j.begin(); it != j.end(); ++it) {
                auto v = fromJson(it.value());
                if (!v) return std::nullopt;
                d.emplace(it.key(), std::move(*v));
            }
            return Value(std::move(d));
        }
        // Any other JSON kind fails the decode.
        default: return std::nullopt;
    }
}

std::mutex g_standardMutex;
// The map is heap-allocated and never freed, so references from standard() stay valid through
// static destruction.
std::map<std::string, std::unique_ptr<UserDefaults>>& standards() {
    static auto* m = new std::map<std::string, std::unique_ptr<UserDefaults>>();
    return *m;
}

}  // namespace

std::string UserDefaults::encode(const Dictionary& values) {
    Json o = Json::object();
    for (const auto& [k, v] : values) o[k] = toJson(v);
    return o.dump(2) + "\n";
}

std::optional<Dictionary> UserDefaults::decode(const std::string& text) {
    // The shared reader bounds the nesting, which fromJson and every copy of a value recurse over.
    auto j = json::parse(text);
    // The top level must be an object; valid JSON such as an array or a number is refused.
    if (!j || !j->is_object()) return std::nullopt;
    auto v = fromJson(*j);
    if (!v || v->type() != Value::Type::Dictionary) return std::nullopt;
    return v->toDictionary();
}

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(g_standardMutex);
    // The path is derived from the current Sandbox::preferences() on every call, so a new home
    // gets its own instance while the old one stays in the map.
    std::string path = files::join(Sandbox::preferences(), "defaults.json");
    auto& slot = standards()[path];
    if (!slot) {
        slot = std::make_unique<UserDefaults>(path);
        // Nothing can be written on a read-only home: changes live for this run only, unsaid.
        if (Sandbox::readOnly()) slot->writable_ = false;
    }
    return *slot;
}

void UserDefaults::resetStandard() {
    std::lock_guard lock(g_standardMutex);
    // Kept alive, only detached: a caller may still hold a reference from before.
    static auto* retired = new std::vector<std::unique_ptr<UserDefaults>>();
    // Instances move into the never-freed retired list, so earlier references stay valid; the next
    // standard() builds a new instance from the file.
    for (auto& [path, d] : standards()) retired->push_back(std::move(d));
    standards().clear();
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

void UserDefaults::load() {
    std::lock_guard lock(mutex_);
    values_.clear();
    loadError_.clear();
    // Every load starts fresh, writable and without an error.
    writable_ = true;
    // A folder opens as a stream that reads as nothing: it is no file of defaults either.
    auto text = files::isDirectory(path_) ? std::nullopt : files::readFile(path_);
    // No file at all gives empty defaults with no error. A folder reads as nullopt yet exists, so
    // it goes on and is moved aside as ".unreadable-".
    if (!text && !files::exists(path_)) return;
    std::optional<Dictionary> decoded;
    if (text) decoded = decode(*text);
    if (decoded) {
        values_ = std::move(*decoded);
        return;
    }
    // What could not be read (no permission, not a file) or not understood may still hold the
    // user's sign-in and choices: it is kept beside under a name of its own, never written over.
    const std::string stamp = std::to_string(int64_t(Clock::wallNow()));
    std::string aside;
    // Names are tried as <path>.corrupt-<stamp>, then with "-2", "-3" and so on. After 999 tries
    // the loop ends with the last name whether or not it is free.
    for (int n = 1; n < 1000; ++n) {
        aside = path_ + (text ? ".corrupt-" : ".unreadable-") + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        if (!files::exists(aside)) break;
    }
    // If the move fails the file stays in place, and writable_ = false keeps saveLocked from
    // writing over it.
    if (files::move(path_, aside)) {
        loadError_ = "user defaults at " + path_ + " could not be read; moved aside to " + aside;
    } else {
        writable_ = false;
        loadError_ = "user defaults at " + path_ + " could not be read nor moved aside; nothing is stored this run";
    }
    log::warning(loadError_);
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // A copy is returned under the lock.
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v && v->toBool();
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v ? v->toInt() : 0;
}

float UserDefaults::floatForKey(const std::string& key) const { return float(doubleForKey(key)); }

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v ? v->toDouble() : 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    // Only scalars give text; Null, Data, Array and Dictionary give nullopt.
    switch (v->type()) {
        case Value::Type::String:
        case Value::Type::Integer:
        case Value::Type::Double:
        case Value::Type::Bool: return v->toString();
        default: return std::nullopt;
    }
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v || v->type() != Value::Type::Data) return std::nullopt;
    return v->toData();
}

std::optional<Array> UserDefaults::arrayForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v || v->type() != Value::Type::Array) return std::nullopt;
    return v->toArray();
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v || v->type() != Value::Type::Dictionary) return std::nullopt;
    return v->toDictionary();
}

void UserDefaults::setObject(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    // The whole file is rewritten while the lock is held, so concurrent setters' writes happen one
    // after another.
    values_[key] = std::move(value);
    saveLocked();
}

void UserDefaults::removeObject(const std::string& key) {
    std::lock_guard lock(mutex_);
    // erase returns 0 for an absent key, so nothing is written then.
    if (values_.erase(key)) saveLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // Every change is written as it is made; only one whose write failed is still to write.
    return unsaved_ ? saveLocked() : true;
}

bool UserDefaults::saveLocked() {
    // While the store cannot be written, every change stays unsaved and synchronize() keeps
    // returning false.
    if (!writable_) {
        unsaved_ = true;
        return false;
    }
    // The result is not checked; a missing folder shows up as writeAtomically failing.
    files::createDirectory(files::deletingLastPathComponent(path_));
    bool ok = files::writeAtomically(path_, encode(values_));
    // A successful write clears the pending flag and a failed one sets it.
    unsaved_ = !ok;
    if (!ok) log::error("user defaults could not be written to " + path_);
    return ok;
}

}  // namespace base
