#pragma once
// The envelope of the maker's server replies, read in one place for every page: "result", "msg",
// "data", "data"."list" and "data1". Reading never fails: a missing reply, a missing or null
// member and a member of the wrong type read as empty, and only a plain true (or the number 1)
// counts as a success, so a broken reply is always a failure.

#include "base/Json.h"

#include <string>

class ServerReply {
public:
    // `reply` is what HttpClientDelegate::requestFinished hands over (null when it was not JSON).
    explicit ServerReply(base::Json reply);

    bool result() const;
    // The server's explicit no: an object whose "result" is false (or 0), as opposed to a reply
    // that says nothing either way.
    static bool isRefusal(const base::Json& reply);
    // The server's message; numbers give their decimal text.
    std::string msg() const;
    // "data" when it is an object or an array, else an empty object.
    const base::Json& data() const;
    // "data" when it is an object, else an empty object; and one of its members as text.
    const base::Json& dataObject() const;
    std::string dataText(const std::string& key) const;
    // "data"."list" when it is an array, else an empty one.
    const base::Json& list() const;
    // The same of a reply not taken into a ServerReply: a long list is not copied to be read.
    static const base::Json& listOf(const base::Json& reply);
    // "data1" when it is an object, else an empty object.
    const base::Json& data1() const;

    const base::Json& json() const { return reply_; }

private:
    base::Json reply_;
};
