/*
 * Keeps the loader's state in a shared Impl, so that disk reads on other threads and request
 * handlers on the main run loop reach it through weak pointers instead of keeping it alive.
 * setImage answers from memory at once; otherwise it binds the view to a fresh ticket and joins or
 * starts one Load per address. A new Load reads the disk off the main thread, then downloads only
 * if it is still current. finish puts a decoded picture in memory and hands it to each waiter
 * whose view still holds the same ticket. cancel drops one waiter and stops the request once no
 * waiter remains.
 */
#include "net/ImageLoader.h"

#include "base/DispatchQueue.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/URL.h"
#include "base/WeakBind.h"
#include "net/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

namespace net {

namespace {

// Callers treat a null result as bytes that are not a picture: such bytes are neither written to
// disk nor shown.
std::shared_ptr<ui::Image> decode(const std::string& data) {
    return ui::Image::withData(std::vector<uint8_t>(data.begin(), data.end()));
}

}  // namespace

// Derives from enable_shared_from_this so background work and request handlers can capture
// weak_from_this() rather than a strong reference.
struct ImageLoader::Impl : std::enable_shared_from_this<Impl> {
    struct Waiter {
        std::weak_ptr<ui::ImageView> view;
        // Matches the Binding made by the same setImage call; finish shows the picture only while
        // the two still agree.
        uint64_t ticket = 0;
        Completion completion;
    };
    // One address being fetched for everyone who waits for it.
    struct Load {
        std::string url;
        std::vector<Waiter> waiters;
        std::shared_ptr<HttpRequest> request;
    };
    // What a view was last asked to show.
    struct Binding {
        std::weak_ptr<ui::ImageView> view;
        std::string url;
        uint64_t ticket = 0;
    };

    std::shared_ptr<ImageCache> cache;
    std::unordered_map<std::string, std::shared_ptr<Load>> loads;
    // Keyed by the view's address; the weak pointer inside tells whether that view still exists.
    std::unordered_map<const ui::ImageView*, Binding> bindings;
    // Pre-incremented, so the first ticket handed out is 1.
    uint64_t nextTicket = 0;

    void setImage(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                  std::shared_ptr<ui::Image> placeholder, Completion completion) {
        // Drops the view's previous wait first, so a reused cell moving from address A to B stops
        // A's download when it was A's only waiter.
        cancel(*view);
        if (!isLoadableAddress(url)) {
            view->setImage(std::move(placeholder));
            if (completion) completion(nullptr);
            return;
        }
        if (auto image = cache->memoryImage(url)) {
            view->setImage(image);
            if (completion) completion(image);
            return;
        }
        view->setImage(std::move(placeholder));
        // Nothing else removes the binding of a view destroyed without a cancel, so dead entries
        // are pruned here before a new one is added.
        forgetDeadViews();
        const uint64_t ticket = ++nextTicket;
        bindings[view.get()] = {view, url, ticket};
        // operator[] inserts a null entry for a new address; a second view asking for an address
        // already loading only joins its waiters, and only the first starts the disk look-up.
        auto& load = loads[url];
        const bool started = load != nullptr;
        if (!started) load = std::make_shared<Load>(Load{url, {}, nullptr});
        load->waiters.push_back({view, ticket, std::move(completion)});
        if (!started) lookOnDisk(load);
    }

    void cancel(const ui::ImageView& view) {
        auto it = bindings.find(&view);
        if (it == bindings.end()) return;
        const Binding binding = it->second;
        bindings.erase(it);
        auto found = loads.find(binding.url);
        if (found == loads.end()) return;
        auto load = found->second;
        std::erase_if(load->waiters, [&](const Waiter& w) { return w.ticket == binding.ticket; });
        if (!load->waiters.empty()) return;
        loads.erase(found);
        if (load->request) load->request->cancel();
    }

    void forgetDeadViews() {
        std::erase_if(bindings, [](const auto& entry) { return entry.second.view.expired(); });
    }

    void lookOnDisk(const std::shared_ptr<Load>& load) {
        base::DispatchQueue::global().async([weak = weak_from_this(), cache = cache, load] {
            auto data = cache->diskData(load->url);
            auto image = data ? decode(*data) : nullptr;
            // Back on the main thread, a decoded file finishes the load; otherwise the download
            // starts only if this Load is still the one registered for its address, so a cancelled
            // load fetches nothing.
            base::RunLoop::main().post(base::weakCall(weak, [load, image](Impl& self) {
                if (image)
                    self.finish(load, image);
                else if (self.isCurrent(load))
                    self.download(load);
            }));
        });
    }

    void download(const std::shared_ptr<Load>& load) {
        // Kept on the Load so cancel can stop it once its last waiter leaves.
        load->request = HttpRequest::download(load->url);
        std::weak_ptr<Impl> weak = weak_from_this();
        load->request->setCompletionHandler(
            base::weakCall(weak, [weak, load](Impl& self, const std::shared_ptr<HttpRequest>& request) {
                // The body is copied into the task so decoding and the disk write run off the main
                // thread.
                base::DispatchQueue::global().async([weak, cache = self.cache, load, body = request->responseString()] {
                    auto image = decode(body);
                    // Only what decodes is kept: a broken file would fail every later look-up too.
                    if (image) cache->storeOnDisk(load->url, body);
                    base::RunLoop::main().post(base::weakBind(weak, &Impl::finish, load, image));
                });
            }));
        load->request->setFailedHandler(base::weakCall(
            weak, [load](Impl& self, const std::shared_ptr<HttpRequest>&) { self.finish(load, nullptr); }));
        load->request->startAsynchronous();
    }

    bool isCurrent(const std::shared_ptr<Load>& load) const {
        auto it = loads.find(load->url);
        // Compares the pointer, not just the address: a load cancelled and then restarted for the
        // same address leaves the old Load stale.
        return it != loads.end() && it->second == load;
    }

    void finish(const std::shared_ptr<Load>& load, const std::shared_ptr<ui::Image>& image) {
        // Stored before the currency check, so a picture whose waiters all left still serves later
        // look-ups from memory.
        if (image) cache->storeInMemory(load->url, image);
        if (!isCurrent(load)) return;  // cancelled: nobody waits for it any more
        // Erased before any completion runs, so a completion that sets the same address again
        // starts a new load instead of joining this finished one, and a cancel from inside a
        // completion does not touch these waiters.
        loads.erase(load->url);
        for (auto& waiter : load->waiters) {
            auto view = waiter.view.lock();
            if (!view) continue;
            auto bound = bindings.find(view.get());
            // The view has been given another address since (or cancelled): not its picture.
            if (bound == bindings.end() || bound->second.ticket != waiter.ticket) continue;
            // Consumed here, so a later cancel of this view finds nothing to undo.
            bindings.erase(bound);
            // A null image leaves the placeholder in place.
            if (image) view->setImage(image);
            if (waiter.completion) waiter.completion(image);
        }
    }
};

ImageLoader& ImageLoader::shared() {
    // Built on the first call; the folder lambda is evaluated each time the cache touches the
    // disk.
    static ImageLoader loader(std::make_shared<ImageCache>([] { return base::files::join(base::Sandbox::caches(), "images"); }));
    return loader;
}

ImageLoader::ImageLoader(std::shared_ptr<ImageCache> cache) : impl_(std::make_shared<Impl>()) {
    impl_->cache = std::move(cache);
}

ImageLoader::~ImageLoader() {
    // Stops every download still running; background tasks and handlers hold Impl only through
    // weak pointers.
    for (auto& [url, load] : impl_->loads) {
        if (load->request) load->request->cancel();
    }
}

void ImageLoader::setImage(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                           std::shared_ptr<ui::Image> placeholder, Completion completion) {
    // A null view is ignored: no placeholder is set and the completion never runs.
    if (!view) return;
    impl_->setImage(view, url, std::move(placeholder), std::move(completion));
}

void ImageLoader::cancel(const ui::ImageView& view) { impl_->cancel(view); }

ImageCache& ImageLoader::cache() { return *impl_->cache; }

// Counts addresses, not views: three views waiting for one address count once.
size_t ImageLoader::loadsInFlight() const { return impl_->loads.size(); }

bool ImageLoader::isLoadableAddress(const std::string& url) {
    auto parsed = base::URL::parse(url);
    if (!parsed || parsed->host.empty()) return false;
    std::string scheme = parsed->scheme;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme == "http" || scheme == "https";
}

void setImageWithURL(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                     std::shared_ptr<ui::Image> placeholder, ImageLoader::Completion completion) {
    ImageLoader::shared().setImage(view, url, std::move(placeholder), std::move(completion));
}

}  // namespace net
