#pragma once
// What a page that signs in through SharvoUtil hears besides the server's code-6 reply (which
// reaches it as the request's delegate, through HttpClientDelegate).

class SharvoUtilDelegate {
public:
    virtual ~SharvoUtilDelegate() = default;
    // 1: the social account was given and the sign-in request is on its way.
    virtual void sharvoUtil(unsigned long state) { (void)state; }
};
