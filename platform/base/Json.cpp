/*
 * Parses the server's JSON text and reads its values leniently, converting between kinds instead
 * of throwing. parse scans the raw text for nesting depth first, then lets nlohmann parse without
 * exceptions. Each reader switches on the value's kind and turns numbers, booleans and strings
 * into the requested kind; other kinds give empty text, 0 or false. array, object and member
 * return references either to the value itself or to one of three process-wide constants, so reads
 * can be chained through a missing member.
 */
#include "base/Json.h"

#include "base/Value.h"

#include <cmath>

namespace base::json {
namespace {
// These are returned by reference, so they must outlive every caller. As namespace-scope constants
// they last for the whole process.
const Json kNull;
const Json kEmptyArray = Json::array();
const Json kEmptyObject = Json::object();

// Deeper than any reply the app reads. A value is copied and compared by recursion, so a reply
// nested tens of thousands deep would exhaust the stack of whoever copies it; it is refused here,
// as text that is not JSON is, before anything is built from it.
constexpr int kMaxDepth = 512;

// Counts opening brackets outside strings without checking that the text is valid JSON. A
// backslash inside a string skips the next character, so an escaped quote does not end the string.
// For ["]"] the bracket inside the quotes is ignored and the depth goes to 1, then back to 0.
bool nestedTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<Json> parse(std::string_view text) {
    if (nestedTooDeep(text)) return std::nullopt;
    // The null callback and false for allow_exceptions make nlohmann return a discarded value on
    // malformed text instead of throwing.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::string text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            return v.get_ref<const std::string&>();
        case Json::value_t::number_integer:
            return std::to_string(v.get<int64_t>());
        case Json::value_t::number_unsigned:
            return std::to_string(v.get<uint64_t>());
        case Json::value_t::number_float:
            return Value(v.get<double>()).toString();
        case Json::value_t::boolean:
            // Booleans read as "1" or "0", not "true" or "false".
            return v.get<bool>() ? "1" : "0";
        default:
            return {};
    }
}

int64_t integer(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer:
            return v.get<int64_t>();
        case Json::value_t::number_unsigned:
            return int64_t(v.get<uint64_t>());
        case Json::value_t::number_float:
            return Value(v.get<double>()).toInt();
        case Json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        case Json::value_t::string:
            return Value(v.get_ref<const std::string&>()).toInt();
        default:
            return 0;
    }
}

double number(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return v.get<double>();
        case Json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        case Json::value_t::string:
            return Value(v.get_ref<const std::string&>()).toDouble();
        default:
            return 0;
    }
}

bool boolean(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return v.get<double>() != 0;
        case Json::value_t::string:
            return Value(v.get_ref<const std::string&>()).toBool();
        default:
            return false;
    }
}

const Json& array(const Json& v) {
    return v.is_array() ? v : kEmptyArray;
}
const Json& object(const Json& v) {
    return v.is_object() ? v : kEmptyObject;
}

// Anything that is not an object, and any key it lacks, reads as the shared null, which every
// reader above turns into its empty value.
const Json& member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return kNull;
    auto it = obj.find(key);
    return it == obj.end() ? kNull : *it;
}

// A member whose value is JSON null counts as absent, the same as a missing key.
bool has(const Json& obj, std::string_view key) {
    return !member(obj, key).is_null();
}

}  // namespace base::json
