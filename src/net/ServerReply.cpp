/*
 * Reads each member through base::json helpers. Where "data" has the wrong type, it falls back on
 * one shared empty object, so every accessor can return a reference.
 */
#include "net/ServerReply.h"

namespace json = base::json;

namespace {

// Built once and returned by reference, so data() needs no copy when the reply has no usable
// "data".
const base::Json& emptyObject() {
    static const base::Json empty = base::Json::object();
    return empty;
}

}  // namespace

ServerReply::ServerReply(base::Json reply) : reply_(std::move(reply)) {}

bool ServerReply::result() const {
    const base::Json& value = json::member(reply_, "result");
    // A text such as "false" or "0", an object or a null is not a yes from the server.
    if (value.is_boolean()) return value.get<bool>();
    // Only the integer 1 is a yes: 2 or -1 read as false, and so does 1.0, which is not an
    // integer.
    if (value.is_number_integer()) return value.get<int64_t>() == 1;
    return false;
}

bool ServerReply::isRefusal(const base::Json& reply) {
    const base::Json& value = json::member(reply, "result");
    if (value.is_boolean()) return !value.get<bool>();
    // result() and isRefusal are not opposites. A reply with no "result", or with a "result" of 2,
    // is neither a success nor a refusal.
    if (value.is_number_integer()) return value.get<int64_t>() == 0;
    return false;
}

std::string ServerReply::msg() const { return json::text(reply_, "msg"); }

const base::Json& ServerReply::data() const {
    const base::Json& value = json::member(reply_, "data");
    return value.is_object() || value.is_array() ? value : emptyObject();
}

const base::Json& ServerReply::dataObject() const { return json::object(reply_, "data"); }

std::string ServerReply::dataText(const std::string& key) const { return json::text(dataObject(), key); }

const base::Json& ServerReply::list() const { return listOf(reply_); }

// Two steps, each falling back on empty: a "data" that is not an object, or a "list" that is not
// an array, gives an empty array.
const base::Json& ServerReply::listOf(const base::Json& reply) { return json::array(json::object(reply, "data"), "list"); }

const base::Json& ServerReply::data1() const { return json::object(reply_, "data1"); }
