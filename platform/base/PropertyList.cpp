/*
 * Turns property-list bytes into a Value tree using libplist. parsePropertyList hands the bytes to
 * libplist and walks the resulting node tree with convert, which recurses through arrays and
 * dictionaries. readPropertyList and readStringArray read the file first. Any failure gives
 * nullopt or an empty result.
 */
#include "base/PropertyList.h"

#include "base/FileManager.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace base {

namespace {

// Lets a unique_ptr free the whole libplist tree on every return path.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

Value convert(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // Integers are signed 64-bit in a property list; libplist hands them out unsigned.
            return Value(static_cast<long long>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Seconds and microseconds become one double; for example, 10 s and 250000 µs give
            // 10.25.
            return Value(double(sec) + usec / 1e6);
        }
        case PLIST_STRING: {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            std::string out = s ? s : "";
            // libplist hands out its own copies of strings, keys and data. Each copy is freed here
            // once its contents are in the Value.
            std::free(s);
            return Value(std::move(out));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            Data data(bytes, bytes + length);
            std::free(bytes);
            return Value(std::move(data));
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return Value(static_cast<long long>(u));
        }
        case PLIST_ARRAY: {
            Array array;
            uint32_t n = plist_array_get_size(node);
            array.reserve(n);
            for (uint32_t i = 0; i < n; ++i) array.push_back(convert(plist_array_get_item(node, i)));
            return Value(std::move(array));
        }
        case PLIST_DICT: {
            Dictionary dict;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                // A null key marks the end of the iteration.
                if (!key) break;
                dict[key] = convert(item);
                std::free(key);
            }
            std::free(it);
            return Value(std::move(dict));
        }
        default:
            // Node types not handled above become an empty Value.
            return Value();
    }
}

}  // namespace

std::optional<Value> parsePropertyList(const std::string& bytes) {
    // libplist takes the length as a 32-bit count, so larger inputs are refused rather than
    // truncated. Empty input is refused too.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    // plist_from_memory leaves root null when the bytes are not a property list it understands.
    if (!root) return std::nullopt;
    PlistPtr owned(root);
    return convert(root);
}

std::optional<Value> readPropertyList(const std::string& path) {
    auto bytes = files::readFile(path);
    if (!bytes) return std::nullopt;
    return parsePropertyList(*bytes);
}

std::vector<std::string> readStringArray(const std::string& path) {
    std::vector<std::string> strings;
    auto root = readPropertyList(path);
    // A missing file, a parse failure, or a root that is not an array all give an empty list.
    // Items that are not strings are skipped.
    if (!root || root->type() != Value::Type::Array) return strings;
    for (const auto& item : root->toArray())
        if (const std::string* s = item.asString()) strings.push_back(*s);
    return strings;
}

}  // namespace base
