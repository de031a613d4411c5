// The stand-in server's multipart reader, fed as a connection delivers: in pieces cut anywhere.

#include "devserver/Multipart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using devserver::MultipartReader;

// One part as the test sees it. The defaulted == compares whole vectors of parts, content
// included, so a byte lost or doubled at a piece border fails the comparison.
struct ReadPart {
    std::string name, fileName, contentType, content;
    bool operator==(const ReadPart&) const = default;
};

// accepted turns false at the first piece that feed refuses, and the loop stops there. complete is
// read from the reader afterwards, whether or not every piece was taken.
struct Outcome {
    bool accepted = false;  // every piece was taken
    bool complete = false;
    std::vector<ReadPart> parts;
};

// Reads `body` in pieces of `piece` bytes.
Outcome read(const std::string& body, size_t piece, const std::string& boundary = "XX") {
    // A fresh reader for each call, so no state carries over from one piece size to the next.
    MultipartReader reader(boundary);
    Outcome outcome;
    const MultipartReader::Receiver receiver{
        [&](const MultipartReader::Part& part) {
            // The header callback opens each part with empty content. The data callback appends to
            // the last part, so it relies on the header callback having run first for that part.
            outcome.parts.push_back({part.name, part.fileName, part.contentType, ""});
            return true;
        },
        [&](const char* data, size_t size) {
            // A part's data can come in several calls, at least one per piece it spans. Appending
            // joins them.
            outcome.parts.back().content.append(data, size);
            return true;
        }};
    // Starts true so that an empty body counts as accepted with no feed call at all.
    outcome.accepted = true;
    // For a 10-byte body in pieces of 3, this feeds offsets 0, 3, 6 and 9. substr clamps the last
    // piece to 1 byte.
    for (size_t at = 0; at < body.size() && outcome.accepted; at += piece) {
        // Each piece is copied into its own string, so the reader is handed exactly this piece's
        // bytes.
        const std::string cut = body.substr(at, piece);
        outcome.accepted = reader.feed(cut.data(), cut.size(), receiver);
    }
    outcome.complete = reader.complete();
    return outcome;
}

TEST(MultipartReaderTest, PartsAreTheSameWhereverThePiecesAreCut) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<ReadPart> parts;
    };
    // The first body holds "\r\n--X\r\n-", which starts like a delimiter but is shorter, so it
    // must stay in the content. The second covers a preamble, spaces after a delimiter, header
    // name and form-data in any case, an unquoted name, an empty part, a part with no headers and
    // an epilogue. The third has a quoted name containing ';', '=' and escaped quotes, and it
    // closes without a final CRLF.
    const std::vector<Case> cases = {
        {"a field last, as a command line sends it",
         "--XX\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"
         "\xFF\xD8\r\n--X\r\n-\r\n--XX\r\nContent-Disposition: form-data; name=\"page\"\r\n\r\n1\r\n--XX--\r\n",
         {{"files", "a.jpg", "image/jpeg", "\xFF\xD8\r\n--X\r\n-"}, {"page", "", "", "1"}}},
        {"preamble, padding, an empty part, an epilogue",
         "ignored\r\n--XX  \r\ncontent-disposition: FORM-DATA; name=empty\r\n\r\n\r\n--XX\r\n\r\nno headers\r\n"
         "--XX--\r\nafter the close",
         {{"empty", "", "", ""}, {"", "", "", "no headers"}}},
        {"quoted names", "--XX\r\nContent-Disposition: form-data; name=\"a;b=\\\"c\\\"\"; filename=\"x y.png\"\r\n\r\nz\r\n--XX--",
         {{"a;b=\"c\"", "x y.png", "", "z"}}},
    };
    for (const auto& c : cases) {
        // Every piece size from 1 byte to the whole body is tried, so every possible cut position
        // is tried, including cuts inside "\r\n--XX".
        for (size_t piece = 1; piece <= c.body.size(); ++piece) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Outcome outcome = read(c.body, piece);
            // ASSERT returns from the whole test, so the first failing case and piece size ends
            // it.
            ASSERT_TRUE(outcome.accepted);
            EXPECT_TRUE(outcome.complete);
            ASSERT_EQ(outcome.parts, c.parts);
        }
    }
}

TEST(MultipartReaderTest, WhatIsNoMultipartBodyIsRefused) {
    // One header line longer than kMaxPartHeaderBytes even before its name and CRLF are counted,
    // so the block is over the limit however the reader counts.
    const std::string longHeader = "X-Pad: " + std::string(MultipartReader::kMaxPartHeaderBytes, 'p') + "\r\n";
    struct Case {
        const char* name;
        std::string body;
        bool accepted;
    };
    // A body cut short, or one that is all preamble, is taken without complaint but never
    // completes. Text after a delimiter, or a header block over the limit, is refused outright.
    const std::vector<Case> cases = {
        {"cut short", "--XX\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1", true},
        {"no delimiter at all", std::string(1000, 'x'), true},
        {"words after a delimiter", "--XX and more\r\n\r\n1\r\n--XX--", false},
        {"a header block longer than any", "--XX\r\n" + longHeader + "\r\n1\r\n--XX--", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three piece sizes are tried: single bytes, an odd size, and the whole body at once.
        for (size_t piece : {size_t(1), size_t(7), c.body.size()}) {
            const Outcome outcome = read(c.body, piece);
            EXPECT_EQ(outcome.accepted, c.accepted);
            EXPECT_FALSE(outcome.complete);
        }
    }

    // A quoted boundary is unquoted and keeps its space. The media type matches in any case, and
    // the boundary is found after other parameters.
    EXPECT_EQ(MultipartReader::boundaryOf("multipart/form-data; boundary=\"a b\""), "a b");
    EXPECT_EQ(MultipartReader::boundaryOf("Multipart/Form-Data; charset=utf-8; boundary=XX"), "XX");
    // Refused: no boundary, an empty boundary, a type that is not multipart, and a quoted boundary
    // holding CR LF.
    for (const char* type : {"multipart/form-data", "multipart/form-data; boundary=", "text/plain; boundary=XX",
                             "multipart/form-data; boundary=\"\r\n\""}) {
        EXPECT_FALSE(MultipartReader::boundaryOf(type)) << type;
    }
    // A boundary one character over 70 is refused.
    EXPECT_FALSE(MultipartReader::boundaryOf("multipart/form-data; boundary=" + std::string(71, 'b')));
}

}  // namespace
