#pragma once
// The help page's questions and answers, read from a property list: a flat list of dictionaries
// with the keys "Q" and "A". An entry that is not a dictionary, or lacks a key, reads as empty
// texts; an unreadable file reads as no entries.

#include <string>
#include <vector>

struct FAQEntry {
    std::string question;
    std::string answer;
};

std::vector<FAQEntry> readFAQData(const std::string& path);
