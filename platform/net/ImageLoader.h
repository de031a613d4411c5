#pragma once
// Sets a picture fetched by address on an image view: the placeholder at once, the picture when it
// is in. Looks in memory, then on disk, then downloads; reads, decodes and writes off the main
// thread, and fetches one address once however many views wait for it. A view is bound to the
// address it was last given: a picture that arrives for an older address (a reused cell) is never
// shown in it. Only http and https addresses are fetched; anything else, a local path included,
// leaves the placeholder. Main thread.

#include "net/ImageCache.h"
#include "ui/ImageView.h"

#include <functional>
#include <memory>
#include <string>

namespace net {

class ImageLoader {
public:
    // Runs when the view shows the picture (`image` set) or when its address gave none (null); not
    // when the view was given another address or the load was cancelled first.
    using Completion = std::function<void(const std::shared_ptr<ui::Image>& image)>;

    // Cached in "Library/Caches/images/" of the app's home.
    static ImageLoader& shared();

    explicit ImageLoader(std::shared_ptr<ImageCache> cache);
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    void setImage(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                  std::shared_ptr<ui::Image> placeholder, Completion completion = {});
    // The view no longer waits for its address; its download stops when nobody else waits for it.
    void cancel(const ui::ImageView& view);

    ImageCache& cache();
    // Addresses fetched now (for tests and diagnostics).
    size_t loadsInFlight() const;

    static bool isLoadableAddress(const std::string& url);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The platform's shorthand on an image view: ImageLoader::shared().setImage(...).
void setImageWithURL(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                     std::shared_ptr<ui::Image> placeholder = nullptr, ImageLoader::Completion completion = {});

}  // namespace net
