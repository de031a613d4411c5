/*
 * Stores each record as a file in one folder, the file's path always derived from the caller's
 * name by pathFor.
 */
#include "net/UploadResumeRecorder.h"

#include "base/FileManager.h"

namespace net {

std::shared_ptr<UploadResumeRecorder> UploadResumeRecorder::create(const std::string& folder) {
    // Null for an empty folder name or when the folder cannot be created.
    if (folder.empty() || !base::files::createDirectory(folder)) return nullptr;
    return std::make_shared<UploadResumeRecorder>(folder);
}

std::string UploadResumeRecorder::pathFor(const std::string& name) const {
    // A name is one file in the folder, never a way out of it.
    std::string safe = name;
    for (char& c : safe) {
        // For example "a/b" becomes "a_b".
        if (c == '/') c = '_';
    }
    // "", "." and ".." become "_", "_." and "_..", so no name points at the folder itself or its
    // parent.
    if (safe.empty() || safe == "." || safe == "..") safe = "_" + safe;
    return base::files::join(folder_, safe);
}

std::optional<std::string> UploadResumeRecorder::get(const std::string& name) const {
    return base::files::readFile(pathFor(name));
}

bool UploadResumeRecorder::set(const std::string& name, const std::string& data) {
    return base::files::writeAtomically(pathFor(name), data);
}

// The removal's result is not reported to the caller.
void UploadResumeRecorder::remove(const std::string& name) { base::files::remove(pathFor(name)); }

}  // namespace net
