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
        "file:///var/mobile/clip.mp4",
    };
    return addresses;
}

}  // namespace playertest
