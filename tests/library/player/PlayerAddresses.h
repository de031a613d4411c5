#pragma once
// Video addresses holding every character that means something in an address: each must reach
// the player page's video unchanged, in our page engine and in a real browser alike.

#include <string>
#include <vector>

namespace playertest {

inline const std::vector<std::string>& addressesWithReservedCharacters() {
    static const std::vector<std::string> addresses = {
        "http://cdn.example/a b.mp4",
        "http://cdn.example/v.mp4?a=1&vid=2",
        "http://cdn.example/v.mp4?x=?y",
        "http://cdn.example/v.mp4#t=10",
        "http://cdn.example/视频/第一集.mp4",
        "https://cdn.example/%41 & ? # 王者.mp4?k=v&w=%20#frag",
    };
    return addresses;
}

// Addresses the page never plays: no movie over http(s), or not the server's to name (the
// device's own files); none becomes markup or script.
inline const std::vector<std::string>& addressesThePageRefuses() {
    static const std::vector<std::string> addresses = {
        "javascript:document.title='hijacked'",
        "<img src=x onerror=\"document.title='x'\">",
        "\"><script>document.title='x'</script>",
        "data:video/mp4;base64,AAAA",
        "",
        "file:///var/mobile/clip.mp4",
        "FILE:///etc/passwd",
        "file://localhost/home/user/.local/share/vistrel/Documents/video/a.mov",
        " file:///var/mobile/clip.mp4",
        "/var/mobile/clip.mp4",
        "//cdn.example/clip.mp4",
    };
    return addresses;
}

}  // namespace playertest
