#pragma once
// Keeps the resume records of uploads in one folder, one file per caller-chosen name. A record is
// written whole or not at all, so a crash mid-write leaves the previous one readable.

#include <memory>
#include <optional>
#include <string>

namespace net {

class UploadResumeRecorder {
public:
    // Null when the folder cannot be made.
    static std::shared_ptr<UploadResumeRecorder> create(const std::string& folder);

    std::optional<std::string> get(const std::string& name) const;
    bool set(const std::string& name, const std::string& data);
    void remove(const std::string& name);
    std::string pathFor(const std::string& name) const;
    const std::string& folder() const { return folder_; }

    explicit UploadResumeRecorder(std::string folder) : folder_(std::move(folder)) {}

private:
    std::string folder_;
};

}  // namespace net
