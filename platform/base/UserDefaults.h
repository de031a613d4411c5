#pragma once
// The app's user defaults: typed values stored in the home's Library/Preferences/ and replaced
// atomically on every change, so a crash mid-write never loses what was stored before.

#include "base/Value.h"

#include <mutex>
#include <optional>
#include <string>

namespace base {

class UserDefaults {
public:
    // The defaults of the current home (Sandbox). Reloaded when the home changes.
    static UserDefaults& standard();
    // Forgets the loaded standard defaults, as a new process would; the next standard() reads the file.
    static void resetStandard();

    // Loads `path`; a corrupt file (".corrupt-<time>") or one that cannot be read at all
    // (".unreadable-<time>") is moved aside and reported through lastLoadError(), and the
    // defaults start empty. One that cannot even be moved aside is never written over: changes
    // then live only in memory.
    explicit UserDefaults(std::string path);

    // Missing key: nullopt, distinct from an empty value.
    std::optional<Value> objectForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const { return objectForKey(key).has_value(); }

    bool boolForKey(const std::string& key) const;           // NO when missing
    int64_t integerForKey(const std::string& key) const;     // 0 when missing
    float floatForKey(const std::string& key) const;         // 0 when missing
    double doubleForKey(const std::string& key) const;       // 0 when missing
    std::optional<std::string> stringForKey(const std::string& key) const;  // texts and numbers
    std::optional<Data> dataForKey(const std::string& key) const;
    std::optional<Array> arrayForKey(const std::string& key) const;
    std::optional<Dictionary> dictionaryForKey(const std::string& key) const;

    void setObject(const std::string& key, Value value);
    void setBool(const std::string& key, bool v) { setObject(key, Value(v)); }
    void setInteger(const std::string& key, int64_t v) { setObject(key, Value(v)); }
    void setFloat(const std::string& key, float v) { setObject(key, Value(double(v))); }
    void setDouble(const std::string& key, double v) { setObject(key, Value(v)); }
    void setString(const std::string& key, std::string v) { setObject(key, Value(std::move(v))); }
    void removeObject(const std::string& key);

    // Changes are written as they are made; this retries one whose write failed. False when the
    // file still could not be written.
    bool synchronize();

    const std::string& path() const { return path_; }
    // Empty unless the last load found a file it could not read.
    const std::string& lastLoadError() const { return loadError_; }

    // Serialised form, also used by tests to write a file by hand.
    static std::string encode(const Dictionary& values);
    static std::optional<Dictionary> decode(const std::string& text);

private:
    void load();
    bool saveLocked();

    std::string path_;
    mutable std::mutex mutex_;
    Dictionary values_;
    bool unsaved_ = false;
    bool writable_ = true;
    std::string loadError_;
};

}  // namespace base
