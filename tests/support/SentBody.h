#pragma once
// A request body made as the HTTP client sends it, so that the sender holds none of it however
// long it is: `head`, then filler up to `total` bytes.

#include <httplib.h>

#include <algorithm>
#include <string>

namespace testsupport {

struct SentBody {
    std::string head;
    size_t total = 0;
    std::string filler = std::string(1 << 16, 'a');

    // A content provider's step, with or without a length announced.
    bool provide(size_t offset, httplib::DataSink& sink) const {
        if (offset >= total) {
            sink.done();
            return true;
        }
        if (offset < head.size()) return sink.write(head.data() + offset, head.size() - offset);
        return sink.write(filler.data(), std::min(filler.size(), total - offset));
    }
};

}  // namespace testsupport
