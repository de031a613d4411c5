#pragma once
// The maker's server: the 23 request paths of the app, answered from the sample data in
// <data>/service/ and from what earlier requests changed (sign-ins, profile edits, registered,
// published and deleted videos, uploaded covers and avatars, served under "/uploads/"). What they
// changed is kept on disk as it changes, so a server started again on the same folder knows it.

#include "Area.h"
#include "CloudStoreArea.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace devserver {

class ServiceArea : public Area {
public:
    // `store` issues the upload tokens and holds the uploaded objects; it outlives this area.
    // What requests changed, and the uploaded pictures, are kept in `keptDir`.
    ServiceArea(std::string serviceDataDir, const CloudStoreArea* store, std::string keptDir);
    // False when a data file is missing or malformed, or `keptDir` cannot be made. What was kept
    // and cannot be read is put aside (and said in the log); the server starts from the sample data.
    bool load();
    std::vector<Route> routes() override;
    // The title of a registered or listed video with that cloud-store key.
    std::optional<CloudStoreArea::KnownVideo> videoWithKey(const std::string& key);
    void setVersionOffer(VersionOffer offer) { versionOffer_ = offer; }

    static constexpr int kPageSize = 10;
    // How long after a verified code its number may sign in.
    static constexpr int64_t kVerifiedSignInSeconds = 10 * 60;

private:
    using Handler = Reply (ServiceArea::*)(const Exchange&);

    Reply videoMark(const Exchange&);        // 1
    Reply uploadResult(const Exchange&);     // 2
    Reply uploadCover(const Exchange&);      // 3
    Reply updateVersion(const Exchange&);    // 4
    Reply login(const Exchange&);            // 5 and 6
    Reply sendVerifyCode(const Exchange&);   // 7
    Reply checkVerifyCode(const Exchange&);  // 8
    Reply memberDetail(const Exchange&);     // 9
    Reply uploadAvatar(const Exchange&);     // 10
    Reply finishMemberInfo(const Exchange&); // 11
    Reply searchAssociate(const Exchange&);  // 12
    Reply hotKeywords(const Exchange&);      // 13
    Reply searchVideo(const Exchange&);      // 14 and 15
    Reply gameAssociate(const Exchange&);    // 16
    Reply gameList(const Exchange&);         // 17
    Reply authorVideoList(const Exchange&);  // 18
    Reply displayVideo(const Exchange&);     // 19
    Reply topics(const Exchange&);           // 20
    Reply homeDaily(const Exchange&);        // 21
    Reply topicVideoList(const Exchange&);   // 22
    Reply launchImage(const Exchange&);      // 23
    Reply uploadedFile(const Exchange&);
    static Reply withBaseURLReply(Reply reply, const std::string& baseURL);

    base::Json videoRecord(const base::Json& video, bool withUploadTime) const;
    base::Json videoPage(std::vector<const base::Json*> videos, int page, bool withUploadTime) const;
    std::vector<const base::Json*> visibleVideos() const;
    base::Json* memberById(const std::string& id);
    base::Json& memberFor(const std::string& field, const std::string& value, const base::Json& profile);
    base::Json signInData(const base::Json& member) const;
    // The address of the picture kept from the exchange's `fileIndex`th file; empty when it
    // cannot be kept.
    std::string storeUpload(const std::string& folder, const std::string& name, const Exchange& exchange,
                            size_t fileIndex);
    // What was kept, laid over the sample data; called once by load().
    void restore(const base::Json& state);
    // Writes what requests changed (whole, atomically); called after every change.
    void keep();
    void changedVideo(const base::Json& video);
    void changedMember(const base::Json& member);

    std::string dir_;
    const CloudStoreArea* store_ = nullptr;
    KeptState kept_;
    std::string uploadsDir_;
    std::mutex mutex_;
    base::Json videos_;    // array
    base::Json topics_;    // {"banner", "topics"}
    base::Json games_;     // {"game": [...], "life": [...]}
    base::Json members_;   // {"verifyCode", "members": [...]}
    base::Json hotWords_;  // array of texts
    base::Json version_;
    std::atomic<VersionOffer> versionOffer_{VersionOffer::None};
    base::Json posters_;
    // Video keys issued by the registration request, until the upload is confirmed; a cover that
    // arrives before the confirmation waits here as "flagPath".
    std::map<std::string, base::Json> pendingVideos_;
    // Uploaded covers and avatars: path under "/uploads/" -> (content type, file).
    std::map<std::string, std::pair<std::string, std::string>> uploads_;
    // Numbers whose SMS code was verified (code 8), with when: only they may sign in by code 5,
    // and only for a while after.
    std::map<std::string, int64_t> verifiedNumbers_;
    // Videos and members (by id) that differ from the sample data or are not in it: what is kept.
    std::set<std::string> changedVideos_;
    std::set<std::string> changedMembers_;
    int64_t nextVideoId_ = 1;
    int64_t nextMemberId_ = 1;
    int64_t issued_ = 0;
};

}  // namespace devserver
