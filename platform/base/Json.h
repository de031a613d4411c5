#pragma once
// Lenient reading of the server's JSON replies, in one place for the whole app.
// A missing or null value reads as empty (no text, 0, empty list); a number read as text gives its
// decimal text; a text read as a number or boolean reads as the phone platform reads it
// ("1", "true", "YES" -> YES; "12abc" -> 12). Nothing here throws.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace base {

using Json = nlohmann::json;

namespace json {

// nullopt when `text` is not JSON.
std::optional<Json> parse(std::string_view text);

// Reads of a value itself.
std::string text(const Json& v);
int64_t integer(const Json& v);
double number(const Json& v);
bool boolean(const Json& v);
// The value if it is an array / object, else an empty one.
const Json& array(const Json& v);
const Json& object(const Json& v);

// Reads of a member of an object (anything else reads as a missing member).
const Json& member(const Json& obj, std::string_view key);
inline std::string text(const Json& obj, std::string_view key) { return text(member(obj, key)); }
inline int64_t integer(const Json& obj, std::string_view key) { return integer(member(obj, key)); }
inline double number(const Json& obj, std::string_view key) { return number(member(obj, key)); }
inline bool boolean(const Json& obj, std::string_view key) { return boolean(member(obj, key)); }
inline const Json& array(const Json& obj, std::string_view key) { return array(member(obj, key)); }
inline const Json& object(const Json& obj, std::string_view key) { return object(member(obj, key)); }
// True when the member exists and is not null.
bool has(const Json& obj, std::string_view key);

}  // namespace json
}  // namespace base
