#pragma once
// The feedback service the feedback kit talks to: per app key and device id, a conversation of
// the user's posts (text or a picture) and the support team's replies (text, a picture or a voice
// clip), the user's contact details, the pictures by id, the voice clips by reply id and the FAQ
// page. Support answers every post with a short acknowledgement; "/feedback/support" lets a
// script or test answer as support would, with a text, a picture or a voice clip. Conversations and
// pictures are kept on disk as they change, so a server started again on the same folder has them.

#include "Area.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace devserver {

class FeedbackArea : public Area {
public:
    static constexpr const char* kAcknowledgement = "Thanks for your message! Our support team will get back to you soon.";

    // `staticDir` holds the sample picture support sends; the conversations and the users'
    // pictures are kept in `keptDir`.
    FeedbackArea(std::string staticDir, std::string keptDir);
    // Reads what was kept; false when `keptDir` cannot be used.
    bool open();
    std::vector<Route> routes() override;

    // The contact details stored for a device (empty fields when none).
    std::map<std::string, std::string> contactOf(const std::string& appKey, const std::string& uid) const;

private:
    struct Row {
        std::string type;
        std::string content;
        int64_t createdAt = 0;
        std::string replyId;
        std::string picId;
        double audioLength = -1;  // below 0: no voice clip
    };
    struct Conversation {
        std::vector<Row> rows;
        std::map<std::string, std::string> contact;
    };
    struct Picture {
        std::string path;
        std::string contentType;
        bool sample = false;  // support's sample picture, not a kept file
    };

    Reply post(const Exchange&);
    Reply replies(const Exchange&);
    Reply contact(const Exchange&);
    Reply support(const Exchange&);
    Reply picture(const Exchange&) const;
    Reply voice(const Exchange&) const;
    Reply faq(const Exchange&) const;

    // The caller's conversation, or null for a request without a valid key and device id.
    Conversation* conversationFor(const LoggedRequest& request);
    std::string nextId(const char* prefix);
    int64_t nextTime();
    static base::Json rowJson(const Row& row);
    // Writes every conversation, picture and voice clip (whole, atomically); after every change.
    void keep() const;
    std::string samplePicture() const;

    std::string staticDir_;
    KeptState kept_;
    std::string picturesDir_;
    mutable std::mutex mutex_;
    std::map<std::string, Conversation> conversations_;
    std::map<std::string, Picture> pictures_;
    std::map<std::string, double> voices_;  // reply id → clip length in seconds
    uint64_t counter_ = 0;
    int64_t lastTime_ = 0;
};

}  // namespace devserver
